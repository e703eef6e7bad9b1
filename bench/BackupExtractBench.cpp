// Extracting one 200 MiB file from an encrypted backup with quenbar-backup,
// against `openssl enc -d` decrypting the same data file with the same key.
#include "RunTimes.h"

#include "backuptool/BackupWriter.h"
#include "backuptool/FileKey.h"
#include "backuptool/Keybag.h"
#include "backuptool/ManifestPlist.h"
#include "backuptool/Mbdb.h"

#include "SRVDToolKit/PropertyListFile.h"
#include "SRVDToolKit/SHA1.h"
#include "platform/AtomicFile.h"
#include "platform/ProcessRunner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// 200u << 20 is 209,715,200 bytes, exactly 200 of the 1 MiB blocks the fixture writes. Another
// size should stay a multiple of 1 MiB, or the file comes out larger than the byte count reported.
constexpr std::size_t kFileSize = 200u << 20;
const std::string kPassword = "bench password";

struct Fixture {
    std::string folder;
    std::string dataFile;
    std::string keyHex;

    Fixture()
    {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/quenbar-bench-XXXXXX";
        if (!::mkdtemp(tmpl))
            throw std::runtime_error("mkdtemp");
        folder = tmpl;
        const std::string source = folder + "/source.db";
        {
            // The inner scope closes the stream, so the last bytes are flushed to disk before the
            // writer reads the file.
            std::ofstream out(source, std::ios::binary);
            std::string block(1 << 20, '\0');
            for (std::size_t i = 0; i < kFileSize; i += block.size()) {
                // Only bits 13 to 20 of the product reach the byte: offset 1 gives 2654435761 >>
                // 13 = 324027, whose low byte is 0xBB. The content is thus the same on every run
                // without being one repeated value.
                for (std::size_t j = 0; j < block.size(); ++j)
                    block[j] = static_cast<char>((i + j) * 2654435761u >> 13);
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        std::string error;
        backupformat::BackupWriter writer(folder + "/Backup/BENCH", "BENCH", kPassword, {});
        // The || chain stops at the first step that fails, so the exception carries that step's
        // message.
        if (!writer.begin(error) || !writer.addFile("HomeDomain", "Library/big.db", source, error) ||
            !writer.finish(error))
            throw std::runtime_error(error);
        std::filesystem::remove(source);

        // The file key, for the baseline.
        const platform::PlistPtr manifest = SRVD::readPropertyListFromFile(
            (folder + "/Backup/BENCH/Manifest.plist").c_str(), nullptr);
        // The key is reached in stages: the manifest holds the keybag, the password unlocks its
        // class keys, and those unwrap the key stored in the file's Mbdb record.
        const auto keybag = backupformat::Keybag::parse(*backupformat::ManifestPlist::keybag(manifest.get()), error);
        backupformat::ClassKeys classKeys;
        keybag->unlock(kPassword, classKeys);
        std::string mbdb;
        platform::readWholeFile(folder + "/Backup/BENCH/Manifest.mbdb", mbdb, 1 << 20);
        std::vector<backupformat::MbdbRecord> records;
        backupformat::Mbdb::parse(mbdb, records, error);
        const std::string key = *backupformat::FileKey::unwrap(*records.at(0).encryptionKey, classKeys, error);
        // One character more than the two hex digits per byte leaves room for a terminator, which
        // pop_back() then drops: a 32-byte key takes 65 characters and ends as 64.
        keyHex.assign(2 * key.size() + 1, '\0');
        SRVD::SHA1::hexPrinter(keyHex.data(), reinterpret_cast<const unsigned char*>(key.data()), key.size());
        keyHex.pop_back();
        dataFile = folder + "/Backup/BENCH/" + records.at(0).fileName();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture()
{
    // Built by whichever benchmark asks first, before its timed loop, and shared by both, so they
    // decrypt the same data file.
    static Fixture instance;
    return instance;
}

void BM_QuenbarBackupExtract(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string output = f.folder + "/out-tool";
    std::filesystem::create_directories(output);
    bench::RunTimes runs(state);
    // The password on standard input, as the session sends it.
    for (auto _ : state) {
        // Removing the last output before the clock starts makes every run create its file anew
        // and keeps the deletion out of the time given to runs.
        std::filesystem::remove(output + "/big.db");
        const auto start = std::chrono::steady_clock::now();
        platform::ProcessRunner::Options options;
        options.standardInput = kPassword;
        const auto result = platform::ProcessRunner::run({QUENBAR_BACKUP_TOOL, "--target", "BENCH", "--domain",
                                                          "HomeDomain", "--extract", "Library/big.db", "--root",
                                                          f.folder + "/Backup", "--output", output, "--password-stdin"},
                                                         options);
        if (!result.succeeded()) {
            state.SkipWithError(result.standardError.c_str());
            break;
        }
        runs.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // Five iterations make 1,048,576,000 bytes, counted as plain file content and not as encrypted
    // size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

void BM_OpensslDecrypt(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string output = f.folder + "/out-openssl/big.db";
    std::filesystem::create_directories(f.folder + "/out-openssl");
    bench::RunTimes runs(state);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // With -K openssl takes the raw key and derives nothing from a password, so this time
        // covers process start, decryption and writing. The 32 hex digits of the IV fill one
        // 16-byte AES block.
        const auto result = platform::ProcessRunner::run({"openssl", "enc", "-d", "-aes-256-cbc", "-K", f.keyHex, "-iv",
                                                          std::string(32, '0'), "-in", f.dataFile, "-out", output},
                                                         {});
        if (!result.succeeded()) {
            state.SkipWithError(result.standardError.c_str());
            break;
        }
        runs.add(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}

} // namespace

// The work happens in a child process, which the benchmark's own processor time would miss, hence
// real time.
BENCHMARK(BM_QuenbarBackupExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OpensslDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
