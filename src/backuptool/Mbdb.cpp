#include "Mbdb.h"

#include "ByteReader.h"
#include "ByteWriter.h"

#include "SRVDToolKit/CStringFunctions.h"
#include "SRVDToolKit/SHA1.h"

#include <algorithm>

namespace backupformat {

namespace {

constexpr char kMagic[] = {'m', 'b', 'd', 'b', 5, 0};
constexpr std::uint16_t kNoString = 0xFFFF;

bool readString(ByteReader& reader, std::optional<std::string>& value)
{
    std::uint16_t length = 0;
    if (!reader.readU16(length))
        return false;
    if (length == kNoString) {
        value.reset();
        return true;
    }
    std::string bytes;
    if (!reader.readBytes(length, bytes))
        return false;
    value = std::move(bytes);
    return true;
}

void writeString(ByteWriter& writer, const std::optional<std::string>& value)
{
    // A string of 0xFFFF bytes or more cannot be stored; what we write (paths
    // below PATH_MAX, keys, hashes) never comes near that.
    if (!value || value->size() >= kNoString) {
        writer.writeU16(kNoString);
        return;
    }
    writer.writeU16(static_cast<std::uint16_t>(value->size()));
    writer.writeBytes(*value);
}

bool readRecord(ByteReader& reader, MbdbRecord& record)
{
    std::optional<std::string> domain, path;
    std::uint8_t propertyCount = 0;
    const bool ok = readString(reader, domain) && readString(reader, path) && readString(reader, record.linkTarget) &&
                    readString(reader, record.dataHash) && readString(reader, record.encryptionKey) &&
                    reader.readU16(record.mode) && reader.readU64(record.inode) && reader.readU32(record.userId) &&
                    reader.readU32(record.groupId) && reader.readU32(record.modificationTime) &&
                    reader.readU32(record.accessTime) && reader.readU32(record.creationTime) &&
                    reader.readU64(record.size) && reader.readU8(record.protectionClass) &&
                    reader.readU8(propertyCount);
    if (!ok)
        return false;
    record.domain = domain.value_or("");
    record.path = path.value_or("");
    for (int i = 0; i < propertyCount; ++i) {
        std::optional<std::string> name, value;
        if (!readString(reader, name) || !readString(reader, value))
            return false;
        record.properties.emplace_back(name.value_or(""), value.value_or(""));
    }
    return true;
}

} // namespace

std::string MbdbRecord::fileName() const
{
    return Mbdb::fileNameFor(domain, path);
}

bool Mbdb::parse(const std::string& bytes, std::vector<MbdbRecord>& records, std::string& error)
{
    records.clear();
    if (bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0) {
        error = "Manifest.mbdb: not an mbdb 5.0 file";
        return false;
    }
    ByteReader reader(std::string_view(bytes).substr(sizeof kMagic));
    while (!reader.atEnd()) {
        MbdbRecord record;
        if (!readRecord(reader, record)) {
            error = "Manifest.mbdb: record " + std::to_string(records.size() + 1) + " is cut short";
            records.clear();
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

std::string Mbdb::serialize(const std::vector<MbdbRecord>& records)
{
    ByteWriter writer;
    writer.writeBytes(std::string_view(kMagic, sizeof kMagic));
    for (const MbdbRecord& record : records) {
        writeString(writer, record.domain);
        writeString(writer, record.path);
        writeString(writer, record.linkTarget);
        writeString(writer, record.dataHash);
        writeString(writer, record.encryptionKey);
        writer.writeU16(record.mode);
        writer.writeU64(record.inode);
        writer.writeU32(record.userId);
        writer.writeU32(record.groupId);
        writer.writeU32(record.modificationTime);
        writer.writeU32(record.accessTime);
        writer.writeU32(record.creationTime);
        writer.writeU64(record.size);
        writer.writeU8(record.protectionClass);
        const std::size_t count = std::min<std::size_t>(record.properties.size(), 0xFF);
        writer.writeU8(static_cast<std::uint8_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            writeString(writer, record.properties[i].first);
            writeString(writer, record.properties[i].second);
        }
    }
    return writer.bytes();
}

std::string Mbdb::fileNameFor(const std::string& domain, const std::string& path)
{
    SRVD::SHA1 sha1;
    const std::string key = domain + "-" + path;
    sha1.addBytes(key.data(), key.size());
    const SRVD::SHA1::Digest digest = sha1.getDigest();
    std::string name(2 * digest.size() + 1, '\0');
    SRVD::SHA1::hexPrinter(name.data(), digest.data(), digest.size());
    SRVD::convertStringToLowercase(name.data());
    name.pop_back();
    return name;
}

bool Mbdb::isDataFileName(const std::string& name)
{
    return name.size() == 40 && std::all_of(name.begin(), name.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace backupformat
