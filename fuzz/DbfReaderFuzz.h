#pragma once

#include <cstddef>
#include <cstdint>

// Reads bytes as a table file, the whole way; shared by the libFuzzer target and the corpus
// replay that the test suite runs.
int readDbfBytes(const uint8_t* data, size_t size);
