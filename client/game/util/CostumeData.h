#pragma once

// The costume table the encyclopedia's costume pages show: item numbers by costume category.
// Constant, built before any start-up code runs.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

extern const std::map<uint8_t, std::vector<uint32_t>> m_CostumeData;

// The number of items of a category; 0 for a category the table does not hold.
size_t GetCostumeDataSize(uint8_t category);
// The item at index of a category; 0 when the category is missing or index is past its list.
uint32_t GetCostumeDataEntry(uint8_t category, size_t index);
