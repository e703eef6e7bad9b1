#pragma once

#include <filesystem>
#include <string>

// The demo's media library, made at build time from one list of short tunes:
// the sound files, and the library database a device or a classic iPod keeps
// of them. The tunes are synthesised, so nothing is stored.
class DemoMediaLibrary {
public:
    // The tables of "MediaLibrary.sqlitedb" that the program reads.
    static const char* const kMediaLibrarySchema;

    // Into a device's media partition: iTunes_Control/Music/F00/ and
    // iTunes_Control/iTunes/MediaLibrary.sqlitedb.
    static bool buildForDevice(const std::filesystem::path& mediaPartition, std::string& error);
    // A classic iPod's disk: iPod_Control/Music/F00/ and
    // iPod_Control/iTunes/iTunesDB, written by libgpod.
    static bool buildClassicIPod(const std::filesystem::path& disk, std::string& error);

    // A mono 16-bit WAV file of a few notes, `seconds` long.
    static std::string tune(int seed, int seconds);
};
