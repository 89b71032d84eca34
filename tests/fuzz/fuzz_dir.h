#pragma once
// The scratch drop-file directory the harnesses write their inputs into.
#include <cstddef>
#include <cstdint>
#include <string>

// Creates the directory once (in memory when /dev/shm is there), empties it, points
// doorConfig.dropFilePath at it and gives callerInfo its initial values.
void FuzzStartRun();
// Makes the scratch directory the current one, for the files the door names without a path.
void FuzzEnterScratch();
void FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size);
// Aborts, so that the fuzzer keeps the input, when a filled field is longer than limit.
void FuzzCheckLength(const std::string& field, size_t limit, const char* what);
