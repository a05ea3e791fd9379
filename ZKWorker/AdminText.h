#pragma once
// Text helpers of the web administration: address rules, form numbers, HTML
// escaping, the page-variable scanner and the formats of times and tasks.
#include "ZKWorker/ServiceStatusBlock.h"
#include "shared/datafile/TextConvert.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Exactly four '.'-separated parts of 1 to 3 decimal digits below 256; the first
// part becomes the lowest byte (network order).
bool ParseIPv4Address(std::string_view text, uint32_t& address);
// "address/mask", split at the first '/'.
bool ParseNetworkRule(std::string_view text, uint32_t& address, uint32_t& mask);

// Compares in time that depends only on the lengths, never on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// A decimal number read like "%d" (leading blanks, a sign, digits; the rest
// ignored) within [lo, hi].
bool ParseIntField(std::string_view text, int64_t& value, int64_t lo, int64_t hi);
// A hexadecimal number read like "%X".
bool ParseHexField(std::string_view text, uint32_t& value);

bool IsAdminCommand(const std::string& cmd);
// What the result page says was done.
std::u16string AdminCommandText(const std::string& cmd);

// Replaces every variable (two percent signs, name, two percent signs) for which
// lookup gives a value; unknown names stay as written. True when a variable was
// met, known or not.
bool FillTemplateText(std::u16string& text, const std::function<bool(const std::string&, std::u16string&)>& lookup);

// "H:MM:SS".
std::u16string FormatElapsed(uint32_t seconds);
// Local time as "2024年5月6日 7:08:09".
std::u16string FormatLocalTime(int64_t time);
// "%d時間%d分%d秒".
std::u16string FormatHours(uint32_t seconds);
// What a running task is doing, with the requester's handle.
std::u16string FormatTaskText(const ServiceTaskInfo& task);
