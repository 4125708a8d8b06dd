/*
 * libFuzzer's entry point; each generated input goes to the shared table reader.
 */
#include "fuzz/DbfReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return readDbfBytes(data, size); }
