// The session's copy engine between the device and this computer.
#include "iOSDevice.h"

#include "AfcInfoFields.h"
#include "LocalWriteProblem.h"
#include "PathFunctions.h"
#include "TransferLanes.h"

#include "platform/AtomicFile.h"
#include "platform/AtomicFileWriter.h"
#include "platform/mobiledevice/GuardedAfcConnection.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>

using platform::AtomicFileWriter;
using platform::mobiledevice::AfcFileHandle;
using platform::mobiledevice::AfcInfo;
using platform::mobiledevice::AfcOpenMode;
using platform::mobiledevice::GuardedAfcConnection;

namespace {
constexpr std::uint64_t kChunkSize = 1024 * 1024;
// What Stop leaves a device request under way before giving it up.
constexpr std::chrono::milliseconds kStopGrace{1000};
constexpr char kDeviceGone[] = "The device stopped answering or was disconnected.";
constexpr char kDeviceFileAdvice[] = "Close any other application on your device that may be locking this file.";
constexpr char kAppearedMeanwhile[] = "Another file took this name on your computer while the copy ran; it was kept.";
// A batch copies small files on this many more connections at once when it
// holds at least kManySmallFiles of them and the device typically took long
// to answer its first requests, once kAnswersToJudge of them came (setSlowAnswer).
constexpr std::size_t kLanes = 8;
constexpr std::size_t kManySmallFiles = 64;
constexpr std::size_t kAnswersToJudge = 32;
constexpr char kLocalFileAdvice[] = "Close any other application on your computer that may be locking this file.";
constexpr char kChangedMeanwhile[] = "The file changed while it was copied.";
constexpr char kFileInTheWay[] = "A file of that name stands where the folder would go.";

// Reads up to `length` bytes, looping over short reads; stops early only at the end of the file.
bool readLocal(int fd, char* buffer, std::size_t length, std::size_t& got)
{
    got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd, buffer + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    return true;
}

std::string sourceReadError(const std::string& macPath)
{
    return "Error reading source file (" + macPath +
           ").\n\nClose any other application on your computer that may be locking this file.";
}

// One byte beyond the chunk: the last read of a file asks for it, to learn in
// that same read whether the file ends where it was measured.
std::unique_ptr<char[]> allocateChunk(std::uint64_t size)
{
    return std::unique_ptr<char[]>(new (std::nothrow) char[std::max<std::uint64_t>(1, std::min(size, kChunkSize)) + 1]);
}

// Takes an upload's partial file off the device; true when it is gone, or
// was never made (the upload ended before the device made it).
bool removePartial(platform::mobiledevice::AfcConnection& afc, const std::string& partial)
{
    AfcInfo info;
    return afc.removePath(partial) || (!afc.isLost() && !afc.fileInfo(partial, info));
}
} // namespace

// ---- bookkeeping ----------------------------------------------------------

// Every end of a transfer that is not its success: a running batch stops after it.
void iOSDevice::stopTransfer()
{
    if (TransferLanes::defer([this] { stopTransfer(); }))
        return;
    m_copyInProgress = false;
    endOperation(false);
}

bool iOSDevice::failTransfer(const std::string& text)
{
    if (TransferLanes::defer([this, text] { failTransfer(text); }))
        return false;
    stopTransfer();
    return fail(iOSDeviceErrorFileCopy, text);
}

bool iOSDevice::failDeviceRequest(AfcConnection* afc, const std::string& headline, const std::string& advice)
{
    if (m_cancelRequested) {
        stopTransfer();
        return false;
    }
    if (!afc || afc->isLost() || !isConnected())
        return failTransfer(headline + "\n\n" + kDeviceGone);
    return failTransfer(advice.empty() ? headline : headline + "\n\n" + advice);
}

bool iOSDevice::failLocalWrite(const std::string& headline, int error, const std::string& folder,
                               const std::string& otherwise)
{
    if (TransferLanes::defer([=, this] { failLocalWrite(headline, error, folder, otherwise); }))
        return false;
    if (isDiskFullError(error))
        m_batchReach.diskFull = true;
    const std::optional<std::string> problem = localWriteProblem(error, folder);
    return failTransfer(headline + "\n\n" + (problem ? *problem : otherwise));
}

bool iOSDevice::makeLocalFolder(const std::string& macFolder)
{
    if (::mkdir(macFolder.c_str(), 0755) == 0)
        return true;
    const int error = errno;
    const std::string headline = "Error opening destination file (" + macFolder + ").";
    if (error != EEXIST)
        return failLocalWrite(headline, error, parentFolder(macFolder), kLocalFileAdvice);
    struct stat st;
    if (::stat(macFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return failTransfer(headline + "\n\n" + kFileInTheWay);
    return true;
}

void iOSDevice::beginTransferRun()
{
    m_copyInProgress = true;
    m_cancelRequested = false;
    m_smallFilesToCopy = 0;
    m_lanesDecided = false;
    m_clearedDeviceFolders.clear();
    m_clearedLocalFolders.clear();
    m_skippedSources.clear();
    m_keepLocalFiles = false;
    m_batchReach = {};
    beginOperation(false);
}

void iOSDevice::beginOwnTransfer(std::uint64_t totalBytes)
{
    beginTransferRun();
    m_bytesTotal = totalBytes;
    m_bytesRemaining = totalBytes;
}

UploadRecords iOSDevice::workRecords() const
{
    std::lock_guard lock(m_fieldsMutex);
    return recordsOfPlace();
}

UploadRecords iOSDevice::recordsOfPlace() const
{
    return UploadRecords(m_cacheFolder + "/Uploads", m_deviceIdentifier, m_afcPlace);
}

std::shared_ptr<iOSDevice::AfcConnection> iOSDevice::guardTransfer()
{
    currentAfc(); // a connection the device dropped is opened again first
    std::lock_guard lock(m_fieldsMutex);
    // The connection and its place as they are together.
    m_uploads.emplace(recordsOfPlace());
    if (!m_afc)
        return nullptr;
    auto guarded = std::make_shared<GuardedAfcConnection>(m_afc, std::chrono::milliseconds(m_answerBoundMs.load()));
    m_transferConnection = guarded;
    return guarded;
}

void iOSDevice::stopCopying()
{
    m_cancelRequested = true;
    std::shared_ptr<GuardedAfcConnection> transfer;
    {
        std::lock_guard lock(m_fieldsMutex);
        transfer = m_transferConnection.lock();
    }
    if (transfer)
        transfer->interruptAfter(kStopGrace);
    std::shared_ptr<TransferLanes> lanes;
    {
        std::lock_guard lock(m_fieldsMutex);
        lanes = m_lanes;
    }
    if (lanes)
        lanes->interruptAfter(kStopGrace);
}

void iOSDevice::openLanesWhenSlow(std::size_t files)
{
    if (m_lanesDecided || files < kManySmallFiles)
        return;
    std::shared_ptr<GuardedAfcConnection> transfer;
    {
        std::lock_guard lock(m_fieldsMutex);
        transfer = m_transferConnection.lock();
    }
    if (!transfer) {
        m_lanesDecided = true;
        return;
    }
    if (transfer->answeredRequests() < kAnswersToJudge)
        return; // asked again at the next file
    m_lanesDecided = true;
    if (transfer->typicalAnswerTime() < std::chrono::microseconds(m_slowAnswerUs.load()))
        return;
    std::vector<std::shared_ptr<GuardedAfcConnection>> connections;
    for (const auto& afc : openAfcBeside(m_batchConnection, kLanes))
        connections.push_back(
            std::make_shared<GuardedAfcConnection>(afc, std::chrono::milliseconds(m_answerBoundMs.load())));
    if (connections.empty())
        return;
    auto lanes = std::make_shared<TransferLanes>(std::move(connections));
    {
        std::lock_guard lock(m_fieldsMutex);
        m_lanes = lanes;
    }
    if (m_cancelRequested) // Stop came before stopCopying could see the lanes
        lanes->interruptAfter(kStopGrace);
}

bool iOSDevice::copyFileInTurn(AfcConnection* afc, const std::function<std::uint64_t()>& sizeOf, bool folderCleared,
                               const std::function<void()>& clearFolder, std::function<bool(AfcConnection*)> copy)
{
    openLanesWhenSlow(m_smallFilesToCopy);
    if (!m_lanes)
        return copy(afc);
    const bool small = sizeOf() <= kChunkSize;
    if (!small || !folderCleared) {
        if (!m_lanes->settle())
            return false;
        if (!small) // a large file's progress shows as it goes
            return copy(afc);
        clearFolder();
    }
    return m_lanes->add([copy = std::move(copy)](AfcConnection& lane) { return copy(&lane); });
}

bool iOSDevice::askInfosOnLanes(const std::vector<std::string>& paths, std::vector<std::optional<AfcInfo>>& infos)
{
    openLanesWhenSlow(paths.size());
    if (!m_lanes)
        return false;
    infos.assign(paths.size(), std::nullopt);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty())
            continue;
        // Never a failure of the batch: an entry the device says nothing of has no answer.
        m_lanes->add([&infos, &path = paths[i], i](AfcConnection& lane) {
            AfcInfo info;
            if (lane.fileInfo(path, info))
                infos[i] = std::move(info);
            return true;
        });
    }
    return m_lanes->settle();
}

bool iOSDevice::settleLanes()
{
    return !m_lanes || m_lanes->settle();
}

void iOSDevice::inCopyOrder(std::function<void()> effect)
{
    if (!m_lanes)
        effect();
    else
        m_lanes->then(std::move(effect));
}

void iOSDevice::closeLanes()
{
    std::shared_ptr<TransferLanes> lanes;
    {
        std::lock_guard lock(m_fieldsMutex);
        lanes = std::move(m_lanes);
    }
    m_batchConnection.reset();
}

void iOSDevice::removeDeviceLeftovers(AfcConnection* afc, const std::string& folder)
{
    if (!afc || !m_uploads || !m_clearedDeviceFolders.insert(folder).second)
        return;
    m_uploads->sweep(folder, [afc](const std::string& partial) { return removePartial(*afc, partial); });
}

void iOSDevice::skipSource(const std::string& macPath)
{
    if (!TransferLanes::defer([this, macPath] { skipSource(macPath); }))
        m_skippedSources.push_back(macPath);
}

bool iOSDevice::reportSkippedSources()
{
    if (m_skippedSources.empty())
        return true;
    const std::string first = m_skippedSources.front();
    const std::size_t count = m_skippedSources.size();
    m_skippedSources.clear();
    return fail(iOSDeviceErrorFileCopy,
                count == 1
                    ? "Error, (" + first + ") is not a file or a folder and was not copied."
                    : "Error, " + std::to_string(count) +
                          " items are neither files nor folders and were not copied, among them (" + first + ").");
}

void iOSDevice::removeLocalLeftovers(const std::string& folder)
{
    // Only what no writer holds, this program's in another instance included.
    if (m_clearedLocalFolders.insert(folder).second)
        platform::removeAbandonedWorkFiles(folder);
}

bool iOSDevice::endOwnTransfer(bool result)
{
    stopTransfer();
    return result && !m_cancelRequested;
}

void iOSDevice::countCopiedFile()
{
    if (!TransferLanes::defer([this] { countCopiedFile(); }))
        ++m_batchReach.filesCopied;
}

void iOSDevice::consumeBytes(std::uint64_t bytes)
{
    if (TransferLanes::defer([this, bytes] { consumeBytes(bytes); }))
        return;
    // A file that grew since the batch was measured must not wrap the counter.
    std::uint64_t remaining = m_bytesRemaining.load();
    while (!m_bytesRemaining.compare_exchange_weak(remaining, remaining > bytes ? remaining - bytes : 0)) {
    }
}

void iOSDevice::updateProgress()
{
    if (TransferLanes::defer([this] { updateProgress(); }))
        return;
    const std::uint64_t total = m_bytesTotal;
    const std::uint64_t remaining = std::min<std::uint64_t>(m_bytesRemaining, total);
    int percent = 0;
    if (total != 0) {
        const float value = 100.0f - float(remaining) / (float(total) / 100.0f);
        percent = value <= 0.0f ? 0 : value >= 100.0f ? 100 : int(value);
    }
    {
        std::lock_guard lock(m_fieldsMutex);
        m_progressSuffix = " - " + formatSize(total - remaining) + " of " + formatSize(total);
    }
    sendProgress(percent);
}

bool iOSDevice::readDeviceChunk(AfcConnection& afc, AfcFileHandle handle, char* buffer, std::size_t length,
                                std::size_t atLeast, std::size_t& got)
{
    got = 0;
    while (got < atLeast) {
        std::size_t done = 0;
        if (!afc.readFile(handle, buffer + got, length - got, done))
            return false;
        if (done == 0)
            break;
        got += done;
    }
    return true;
}

bool iOSDevice::writeDeviceChunk(AfcConnection& afc, AfcFileHandle handle, const char* buffer, std::size_t length)
{
    std::size_t written = 0;
    while (written < length) {
        // A device that takes a few bytes per request needs many for a chunk:
        // Stop is seen between them, while the connection still answers.
        if (m_cancelRequested)
            return false;
        std::size_t done = 0;
        if (!afc.writeFile(handle, buffer + written, length - written, done) || done == 0)
            return false;
        written += done;
    }
    return true;
}

// ---- batches ----------------------------------------------------------------

bool iOSDevice::copyBatch(const std::vector<std::string>& sources, const std::vector<std::string>& destinations,
                          bool fromDevice)
{
    if (sources.size() != destinations.size())
        return fail(iOSDeviceErrorFileCopy, "Error, the items to copy do not match their destinations.");
    // Measured and copied on the connection current at the start.
    m_batchConnection = currentAfc();
    const std::shared_ptr<AfcConnection> afc = guardTransfer();
    beginTransferRun();
    m_keepLocalFiles = fromDevice;
    // What measuring sees of the device sources serves their copy too.
    MeasuredDeviceTree measured(
        MeasuredDeviceTree::kDefaultBudgetBytes,
        [this](const std::vector<std::string>& paths, std::vector<std::optional<AfcInfo>>& infos) {
            return askInfosOnLanes(paths, infos);
        });
    std::size_t smallFiles = 0;
    const std::uint64_t total = fromDevice ? getItemsSize(afc.get(), sources, &measured)
                                           : getLocalItemsSize(sources, &smallFiles);
    m_smallFilesToCopy = fromDevice ? measured.filesUpTo(kChunkSize) : smallFiles;
    m_bytesTotal = total;
    m_bytesRemaining = total;
    setLatestErrorMessage("");
    {
        std::lock_guard lock(m_fieldsMutex);
        m_progressPrefix.clear();
        m_progressSuffix.clear();
    }
    const std::size_t count = sources.size();
    bool copied = true;
    for (std::size_t i = 0; copied && i < count; ++i) {
        char prefix[128];
        std::snprintf(prefix, sizeof prefix, "Copying %i of %i items", int(i + 1), int(count));
        inCopyOrder([this, i, text = std::string(prefix), filesInItem = measured.filesIn(i)] {
            {
                std::lock_guard lock(m_fieldsMutex);
                m_progressPrefix = text;
            }
            m_batchReach.itemsCopied = i;
            m_batchReach.filesCopied = 0;
            m_batchReach.filesInItem = filesInItem;
        });
        copied = fromDevice ? copyFromDevice(afc.get(), sources[i], destinations[i], 1, measured.root(i))
                            : copyToDevice(afc.get(), sources[i], destinations[i], 1, ExistingItem::Keep);
        copied = copied && !m_cancelRequested && m_copyInProgress;
        if (copied)
            inCopyOrder([this] { updateProgress(); });
    }
    // The files on lanes were handed in before whatever ended the batch: they
    // end first, and the first failure among them is the batch's.
    copied = settleLanes() && copied && !m_cancelRequested && m_copyInProgress;
    closeLanes();
    stopTransfer();
    if (!copied)
        return false;
    m_batchReach = {count, 0, 0, false};
    return reportSkippedSources();
}

bool iOSDevice::copyItemsFromDevice(const std::vector<std::string>& sources,
                                    const std::vector<std::string>& destinations)
{
    return copyBatch(sources, destinations, true);
}

bool iOSDevice::copyItemsToDevice(const std::vector<std::string>& sources, const std::vector<std::string>& destinations)
{
    return copyBatch(sources, destinations, false);
}

// ---- device to this computer ---------------------------------------------

bool iOSDevice::copyFromDevice(const std::string& devicePath, const std::string& macPath, int depth)
{
    return copyFromDevice(guardTransfer().get(), devicePath, macPath, depth, nullptr);
}

bool iOSDevice::copyFromDevice(AfcConnection* afc, const std::string& devicePath, const std::string& macPath, int depth,
                               const MeasuredDeviceTree::Item* known)
{
    setLatestErrorMessage("");
    const bool own = ++depth == 1;
    MeasuredDeviceTree measured;
    if (own) {
        beginOwnTransfer(getItemsSize(afc, {devicePath}, &measured));
        known = measured.root(0);
    }
    MeasuredDeviceTree::Item asked;
    const MeasuredDeviceTree::Item* item = describeDeviceItem(afc, devicePath, known, asked);
    const bool copied = copyDeviceItem(afc, devicePath, macPath, depth, item ? *item : asked);
    return own ? endOwnTransfer(copied) : copied;
}

const MeasuredDeviceTree::Item* iOSDevice::describeDeviceItem(AfcConnection* afc, const std::string& path,
                                                              const MeasuredDeviceTree::Item* known,
                                                              MeasuredDeviceTree::Item& asked)
{
    if (known && known->kind != MeasuredDeviceTree::Kind::Unknown)
        return known;
    AfcInfo info;
    if (!fileInfo(afc, path, info))
        return nullptr;
    asked = MeasuredDeviceTree::Item::fromInfo(std::string(), info);
    return &asked;
}

bool iOSDevice::copyDeviceItem(AfcConnection* afc, const std::string& devicePath, const std::string& macPath, int depth,
                               const MeasuredDeviceTree::Item& item)
{
    if (m_cancelRequested) {
        stopTransfer();
        return false;
    }
    // The walk's own failures come after the files handed to lanes before them.
    if (!isConnected())
        return settleLanes() && failTransfer("Can't read a file when no device is connected.");
    if (item.kind == MeasuredDeviceTree::Kind::Folder)
        return copyFolderFromDevice(afc, devicePath, macPath, depth, &item);
    const std::string folder = parentFolder(macPath);
    return copyFileInTurn(
        afc, [&item] { return item.size; }, m_clearedLocalFolders.count(folder) != 0,
        [&] { removeLocalLeftovers(folder); },
        [this, devicePath, macPath, size = item.size](AfcConnection* on) {
            return copyDeviceFileToMac(on, devicePath, macPath, size);
        });
}

bool iOSDevice::copyDeviceFileToMac(AfcConnection* afc, const std::string& devicePath, const std::string& macPath,
                                    std::uint64_t size)
{
    AfcFileHandle handle = 0;
    if (!afc || !afc->openFile(devicePath, AfcOpenMode::ReadOnly, handle))
        return failDeviceRequest(afc, "Error opening device file (" + devicePath + ").",
                                 "Make sure this file is not a Symbolic link or close any other application on your "
                                 "device that may be locking it.");
    std::size_t chunk = std::size_t(std::max<std::uint64_t>(1, std::min(size, kChunkSize)));
    std::unique_ptr<char[]> buffer = allocateChunk(size);
    if (!buffer) {
        afc->closeFile(handle);
        return failTransfer("Error, could not allocate buffer. Aborting.");
    }
    // Written with no name, or under a work name of its own, so that whatever
    // stops the copy (Stop, the device going away, the program killed) leaves
    // no file under the final name that is not complete. A batch's names were
    // free when it was planned, and so was a single copy's name that was free
    // when it began: a file that appears there meanwhile (another instance's
    // copy) is kept. A file a single copy found there is replaced, by a new one
    // already on the disk.
    removeLocalLeftovers(parentFolder(macPath));
    struct stat found;
    const bool replacing = !m_keepLocalFiles && ::lstat(macPath.c_str(), &found) == 0;
    AtomicFileWriter out(macPath, replacing ? AtomicFileWriter::Existing::Replace : AtomicFileWriter::Existing::Keep);
    const std::string macFolder = parentFolder(macPath);
    const std::string writeError = "Error writing destination file (" + macPath + ").";
    if (!out.open()) {
        afc->closeFile(handle);
        return failLocalWrite("Error opening destination file (" + macPath + ").", out.errorCode(), macFolder,
                              kLocalFileAdvice);
    }
    std::uint64_t remaining = size;
    bool grown = false;
    bool ended = false;
    while (!ended && !m_cancelRequested) {
        std::size_t n = 0;
        bool read = true;
        if (remaining > 0) {
            n = std::size_t(std::min<std::uint64_t>(remaining, chunk));
            remaining -= n;
            consumeBytes(n);
            const std::size_t wanted = remaining == 0 ? n + 1 : n;
            std::size_t got = 0;
            // The byte beyond is asked for in the same request, not waited for:
            // a file that ends where it was measured costs one read.
            read = readDeviceChunk(*afc, handle, buffer.get(), wanted, n, got);
            if (read && got < n) { // the file ended before its measured size: it got shorter since
                afc->closeFile(handle);
                return failDeviceRequest(afc, "Error reading from device file (" + devicePath + ").",
                                         kChangedMeanwhile);
            }
            ended = read && got < wanted;
            if (read && got > n) { // the measured size was passed: the file grew since
                grown = true;
                consumeBytes(got - n);
                n = got;
            }
        } else {
            // The size may have been measured a while ago: a file that grew since is copied whole.
            read = afc->readFile(handle, buffer.get(), chunk, n);
            if (read && n == 0)
                break;
            grown = true;
            consumeBytes(n);
        }
        if (!read) {
            afc->closeFile(handle);
            return failDeviceRequest(afc, "Error reading from device file (" + devicePath + ").", kDeviceFileAdvice);
        }
        if (!out.write(buffer.get(), n)) {
            afc->closeFile(handle);
            return failLocalWrite(writeError, out.errorCode(), macFolder, out.error());
        }
        updateProgress();
        if (grown && chunk < kChunkSize) {
            std::unique_ptr<char[]> larger = allocateChunk(kChunkSize);
            if (larger) {
                buffer = std::move(larger);
                chunk = kChunkSize;
            }
        }
    }
    if (!afc->closeFile(handle))
        return failDeviceRequest(afc, "Error closing device file (" + devicePath + ").", kDeviceFileAdvice);
    if (m_cancelRequested)
        return false; // the partial copy goes with the writer; an older file stays as it was
    // The folder took the whole file: a step it refuses now (EPERM, as for a
    // name it will not give) is not its being read-only, and the writer says which.
    if (!out.commit(replacing))
        return out.keptExisting()         ? failTransfer(writeError + "\n\n" + kAppearedMeanwhile)
               : out.errorCode() == EPERM ? failTransfer(writeError + "\n\n" + out.error())
                                          : failLocalWrite(writeError, out.errorCode(), macFolder, out.error());
    countCopiedFile();
    return true;
}

bool iOSDevice::copyFolderFromDevice(const std::string& devicePath, const std::string& macFolder, int depth)
{
    return copyFolderFromDevice(guardTransfer().get(), devicePath, macFolder, depth, nullptr);
}

bool iOSDevice::copyFolderFromDevice(AfcConnection* afc, const std::string& devicePath, const std::string& macFolder,
                                     int depth, const MeasuredDeviceTree::Item* known)
{
    if (!isConnected())
        return failTransfer("Can't copy when no device is connected.");
    if (!settleLanes() || !makeLocalFolder(macFolder))
        return false;
    return copyDirectoryContents(afc, devicePath, macFolder, depth, known);
}

bool iOSDevice::copyDirectoryContents(const std::string& devicePath, const std::string& macFolder, int depth)
{
    return copyDirectoryContents(guardTransfer().get(), devicePath, macFolder, depth, nullptr);
}

bool iOSDevice::copyDirectoryContents(AfcConnection* afc, const std::string& devicePath, const std::string& macFolder,
                                      int depth, const MeasuredDeviceTree::Item* known)
{
    if (!isConnected())
        return failTransfer("Can't copy when no device is connected.");
    const bool listed = known && known->listed;
    std::vector<std::string> names;
    if (!listed && (!afc || !afc->readDirectory(devicePath, names))) {
        stopTransfer();
        setLatestErrorMessage("Error opening directory (" + devicePath + ") on device.");
        return false;
    }
    const std::size_t count = listed ? known->children.size() : names.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (m_cancelRequested)
            break;
        const MeasuredDeviceTree::Item* child = listed ? &known->children[i] : nullptr;
        const std::string& name = child ? child->name : names[i];
        if (isDotEntry(name))
            continue;
        if (!isSafeEntryName(name))
            return settleLanes() && failTransfer("Error, the device listed an invalid name in (" + devicePath + ").");
        const std::string entry = childPath(devicePath, name);
        MeasuredDeviceTree::Item asked;
        child = describeDeviceItem(afc, entry, child, asked);
        if (!child) {
            if (!settleLanes())
                return false;
            stopTransfer();
            setLatestErrorMessage("Error opening file (" + entry + ") info.");
            return false;
        }
        const std::string target = childPath(macFolder, name);
        if (child->kind == MeasuredDeviceTree::Kind::Folder) {
            if (!settleLanes() || !makeLocalFolder(target) || !copyDirectoryContents(afc, entry, target, depth, child))
                return false;
        } else if (child->kind == MeasuredDeviceTree::Kind::File) {
            if (!copyDeviceItem(afc, entry, target, depth + 1, *child))
                return false;
        }
        // Links and special files are not copied.
    }
    return !m_cancelRequested;
}

// ---- this computer to the device ----------------------------------------

bool iOSDevice::copyToDevice(const std::string& macPath, const std::string& devicePath, int depth)
{
    const std::shared_ptr<AfcConnection> afc = guardTransfer();
    return copyToDevice(afc.get(), macPath, devicePath, depth, existingAt(afc.get(), devicePath));
}

iOSDevice::ExistingItem iOSDevice::existingAt(AfcConnection* afc, const std::string& devicePath)
{
    AfcInfo info;
    return afc && afc->fileInfo(devicePath, info) ? ExistingItem::Replace : ExistingItem::Keep;
}

bool iOSDevice::copyToDevice(AfcConnection* afc, const std::string& macPath, const std::string& devicePath, int depth,
                             ExistingItem existing)
{
    setLatestErrorMessage("");
    const bool own = ++depth == 1;
    if (own)
        beginOwnTransfer(getLocalSize(macPath));
    // A source that cannot be examined is a file that cannot be opened.
    struct stat st;
    const bool folder = ::stat(macPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const bool copied = copyLocalItem(afc, macPath, devicePath, depth, folder, existing);
    return own ? endOwnTransfer(copied) && reportSkippedSources() : copied;
}

bool iOSDevice::copyLocalItem(AfcConnection* afc, const std::string& macPath, const std::string& devicePath, int depth,
                              bool folder, ExistingItem existing)
{
    if (m_cancelRequested) {
        stopTransfer();
        return false;
    }
    if (folder)
        return copyMacFolderToDevice(afc, macPath, devicePath, depth, existing);
    const std::string deviceFolder = parentFolder(devicePath);
    return copyFileInTurn(
        afc,
        [&macPath] {
            struct stat st;
            return ::stat(macPath.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
        },
        m_clearedDeviceFolders.count(deviceFolder) != 0, [&] { removeDeviceLeftovers(afc, deviceFolder); },
        [this, macPath, devicePath, existing](AfcConnection* on) {
            return copyFileToDevice(on, macPath, devicePath, existing);
        });
}

bool iOSDevice::copyMacFolderToDevice(AfcConnection* afc, const std::string& macPath, const std::string& devicePath,
                                      int depth, ExistingItem existing)
{
    if (!settleLanes())
        return false;
    if (!createDirectory(afc, devicePath))
        return failTransfer("Can't create directory (" + devicePath + ") on device.");
    DIR* folder = ::opendir(macPath.c_str());
    if (!folder)
        return failTransfer("Can't open source directory (" + macPath + ").");
    while (const dirent* entry = ::readdir(folder)) {
        if (m_cancelRequested)
            break;
        const std::string name = entry->d_name;
        if (isDotEntry(name))
            continue;
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && ::fstatat(::dirfd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            type = IFTODT(st.st_mode); // a file system that does not say: ask
        // Links are not followed: a link to a parent folder would never end.
        if (type == DT_LNK)
            continue;
        // Whatever is not a folder is looked at once open: only files are copied.
        if (!copyLocalItem(afc, childPath(macPath, name), childPath(devicePath, name), depth + 1, type == DT_DIR,
                           existing)) {
            ::closedir(folder);
            return false;
        }
    }
    ::closedir(folder);
    return !m_cancelRequested;
}

bool iOSDevice::copyFileToDevice(const std::string& macPath, const std::string& devicePath, int)
{
    m_skippedSources.clear();
    const std::shared_ptr<AfcConnection> afc = guardTransfer();
    return copyFileToDevice(afc.get(), macPath, devicePath, existingAt(afc.get(), devicePath)) &&
           reportSkippedSources();
}

bool iOSDevice::copyFileToDevice(AfcConnection* afc, const std::string& macPath, const std::string& devicePath,
                                 ExistingItem existing)
{
    if (!isConnected())
        return failTransfer("Can't write a file when no device is connected.");
    // Only a regular file is copied, the rest is reported once the transfer
    // ends. It is looked at before it is opened: a socket cannot be opened, a
    // writer waiting at a FIFO would be let in to find no reader, and a device
    // node may act on being opened. Opened without waiting for a writer, and
    // looked at again, should another item have taken its name meanwhile.
    struct stat st;
    if (::stat(macPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        skipSource(macPath);
        return true;
    }
    const int fd = ::open(macPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failTransfer("Error opening source file (" + macPath +
                            ").\n\nMake sure this file is not a Symbolic link or close any other application on your "
                            "computer that may be locking it.");
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return failTransfer(sourceReadError(macPath));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        skipSource(macPath);
        return true;
    }
    const std::uint64_t size = std::uint64_t(st.st_size);
    std::size_t chunk = std::size_t(std::max<std::uint64_t>(1, std::min(size, kChunkSize)));
    std::unique_ptr<char[]> buffer = allocateChunk(size);
    if (!buffer) {
        ::close(fd);
        return failTransfer("Error, could not allocate buffer. Aborting.");
    }
    // Written under a partial name of its own and given its name when
    // complete: whatever stops the copy (Stop, the device going away, the
    // program killed) leaves no file under the final name that is not
    // complete, and the partial file is recorded until it is gone.
    const std::string openError = "Error opening destination file (" + devicePath + ").";
    if (!afc) {
        ::close(fd);
        return failDeviceRequest(afc, openError, kDeviceFileAdvice);
    }
    removeDeviceLeftovers(afc, parentFolder(devicePath));
    UploadRecords::Upload upload = m_uploads->begin(devicePath);
    AfcFileHandle handle = 0;
    if (!afc->openFile(upload.partialPath(), AfcOpenMode::WriteOnly, handle)) {
        ::close(fd);
        return abandonUpload(*afc, upload, failDeviceRequest(afc, openError, kDeviceFileAdvice));
    }
    const std::string writeError = "Error writing destination file (" + devicePath + ").";
    std::uint64_t totalRead = 0;
    bool readFailed = false;
    bool changed = false;
    for (bool ended = false; !ended && !m_cancelRequested;) {
        // Beyond the size it had when opened the file grew since: it is read to its end.
        const bool beyond = totalRead >= size;
        const std::size_t n = beyond ? chunk : std::size_t(std::min<std::uint64_t>(size - totalRead, chunk));
        if (!beyond)
            consumeBytes(n);
        std::size_t got = 0;
        if (!readLocal(fd, buffer.get(), n, got)) {
            readFailed = true;
            break;
        }
        totalRead += got;
        if (got > 0 && !writeDeviceChunk(*afc, handle, buffer.get(), got)) {
            ::close(fd);
            afc->closeFile(handle);
            return abandonUpload(*afc, upload, failDeviceRequest(afc, writeError, ""));
        }
        if (got > 0)
            updateProgress();
        if (beyond && got > 0) {
            consumeBytes(got);
            if (chunk < kChunkSize) {
                std::unique_ptr<char[]> larger = allocateChunk(kChunkSize);
                if (larger) {
                    buffer = std::move(larger);
                    chunk = kChunkSize;
                }
            }
        }
        // A short read is the end of the file, unless it has grown since. A
        // file that now holds less than was read was rewritten meanwhile.
        if (got < n) {
            const std::uint64_t held = ::fstat(fd, &st) == 0 ? std::uint64_t(st.st_size) : totalRead;
            ended = held <= totalRead;
            changed = held < totalRead;
        }
    }
    ::close(fd);
    const bool closed = afc->closeFile(handle);
    if (m_cancelRequested)
        return abandonUpload(*afc, upload, false);
    if (readFailed)
        return abandonUpload(*afc, upload, failTransfer(sourceReadError(macPath)));
    // Ended before the size it had when opened, or now holds less than was read: rewritten meanwhile.
    if (changed || totalRead < size)
        return abandonUpload(*afc, upload,
                             failTransfer("Error reading source file (" + macPath + ").\n\n" + kChangedMeanwhile));
    if (!closed)
        return abandonUpload(*afc, upload, failDeviceRequest(afc, writeError, ""));
    return placeUpload(*afc, upload, devicePath, existing);
}

bool iOSDevice::placeUpload(AfcConnection& afc, UploadRecords::Upload& upload, const std::string& devicePath,
                            ExistingItem existing)
{
    const std::string& partial = upload.partialPath();
    const auto deviceFailure = [&] {
        return failDeviceRequest(&afc, "Error writing destination file (" + devicePath + ").", "");
    };
    if (existing == ExistingItem::Replace) {
        if (!afc.renamePath(partial, devicePath))
            return abandonUpload(afc, upload, deviceFailure());
        upload.forget();
        return true;
    }
    // A second name for the complete file, which the device refuses where
    // anything stands already: an item that appeared there meanwhile is kept.
    if (afc.makeLink(platform::mobiledevice::AfcLinkKind::Hard, partial, devicePath)) {
        // Copied and named: the files after it go on while its work name goes.
        TransferLanes::succeeded();
        // A partial name that cannot go now stays recorded for the next upload here.
        if (afc.removePath(partial))
            upload.forget();
        return true;
    }
    AfcInfo info;
    if (!afc.isLost() && afc.fileInfo(devicePath, info))
        return abandonUpload(afc, upload,
                             failTransfer("Error writing destination file (" + devicePath +
                                          ").\n\nAn item of that name appeared on the device during the copy and "
                                          "was kept."));
    // A device that makes no links: the name is free, and a rename takes it.
    if (afc.isLost() || !afc.renamePath(partial, devicePath))
        return abandonUpload(afc, upload, deviceFailure());
    upload.forget();
    return true;
}

bool iOSDevice::abandonUpload(AfcConnection& afc, UploadRecords::Upload& upload, bool outcome)
{
    // What a dead connection cannot remove now stays recorded and goes the next time the folder is written.
    if (removePartial(afc, upload.partialPath()))
        upload.forget();
    return outcome;
}

bool iOSDevice::writeBufferToDevice(const char* buffer, std::size_t length, const std::string& devicePath)
{
    const std::shared_ptr<AfcConnection> afc = currentAfc();
    AfcFileHandle handle = 0;
    if (!isConnected() || !afc || !afc->openFile(devicePath, AfcOpenMode::Append, handle))
        return fail(iOSDeviceErrorFileCopy, "Error opening destination file (" + devicePath +
                                                ").\n\nClose any other application on your device that may be "
                                                "locking this file.");
    const bool written = writeDeviceChunk(*afc, handle, buffer, length);
    if (!afc->closeFile(handle) || !written)
        return fail(iOSDeviceErrorFileCopy, "Error writing destination file (" + devicePath + ").");
    return true;
}

// ---- this computer's side ---------------------------------------------------

bool iOSDevice::localPathInfo(const std::string& path, bool& folder)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return fail(iOSDeviceErrorLocalPathInfo, "Can't get path (" + path + ") info.");
    folder = S_ISDIR(st.st_mode);
    return true;
}

bool iOSDevice::isLocalDirectory(const std::string& path)
{
    bool folder = false;
    return localPathInfo(path, folder) && folder;
}

namespace {
std::uint64_t countedFileSize(const struct stat& st, std::size_t* smallFiles)
{
    if (smallFiles && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= kChunkSize)
        ++*smallFiles;
    return std::uint64_t(st.st_size);
}
} // namespace

std::uint64_t iOSDevice::getLocalSize(const std::string& path, std::size_t* smallFiles)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        fail(iOSDeviceErrorLocalPathInfo, "Can't get path (" + path + ") size.");
        return 0;
    }
    return S_ISDIR(st.st_mode) ? getLocalFolderSize(path, smallFiles) : countedFileSize(st, smallFiles);
}

std::uint64_t iOSDevice::getLocalFolderSize(const std::string& path, std::size_t* smallFiles)
{
    DIR* folder = ::opendir(path.c_str());
    if (!folder) {
        fail(iOSDeviceErrorLocalPathInfo, "Can't open source directory (" + path + ").");
        return 0;
    }
    std::uint64_t total = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (isDotEntry(name))
            continue;
        struct stat st;
        // Measured as copied: links are skipped. Looked up in the open folder, not from the root again.
        if (::fstatat(::dirfd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
            continue;
        total += S_ISDIR(st.st_mode) ? getLocalFolderSize(childPath(path, name), smallFiles)
                                     : countedFileSize(st, smallFiles);
    }
    ::closedir(folder);
    return total;
}

std::uint64_t iOSDevice::getLocalItemsSize(const std::vector<std::string>& paths, std::size_t* smallFiles)
{
    std::uint64_t total = 0;
    for (const std::string& path : paths)
        total += getLocalSize(path, smallFiles);
    return total;
}

bool iOSDevice::localFileExists(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return file;
}

bool iOSDevice::copyLocalFile(const std::string& source, const std::string& destination)
{
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(iOSDeviceErrorFileCopy, "Error opening source file (" + source + ").");
    AtomicFileWriter out(destination);
    bool readFailed = false;
    bool written = out.open();
    char buffer[64 * 1024];
    for (std::size_t got = sizeof buffer; written && got == sizeof buffer;) {
        readFailed = !readLocal(fd, buffer, sizeof buffer, got);
        written = !readFailed && out.write(buffer, got);
    }
    ::close(fd);
    if (readFailed)
        return fail(iOSDeviceErrorFileCopy, sourceReadError(source));
    if (!written || !out.commit(false))
        return fail(iOSDeviceErrorFileCopy, "Error writing destination file (" + destination + ").\n\n" + out.error());
    return true;
}
