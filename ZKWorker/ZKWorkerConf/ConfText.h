#pragma once
// Text helpers of the configuration utility: printf-like filling of its string
// table texts, times, node counts, task kinds and addresses.
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string>
#include <variant>

#include "ZKWorker/ServiceStatusBlock.h"

using FormatArg = std::variant<int, std::u16string>;

// Fills %d and %s (and %%) of format from args in order.
std::u16string FormatText(std::u16string_view format, std::initializer_list<FormatArg> args);

// "H:MM:SS" (hours unpadded).
std::u16string FormatHms(int64_t seconds);
// Text 130 "%d時間%d分%d秒".
std::u16string FormatHoursMinutesSeconds(uint32_t seconds);
// Node counts: 999, 12.3kn, 1.23Mn, ...
std::u16string FormatNodeCount(double count);
// Average speed text of the statistics page.
std::u16string FormatSpeed(double nodes, uint32_t busySeconds, uint32_t busyMilliseconds);
// The work text of a task (text 116).
std::u16string FormatTaskKind(const ServiceTaskInfo& task);
// Dotted address, first octet from the lowest byte.
std::u16string FormatAddress(uint32_t address);
// A local time with strftime's fields, where "%#x" drops the leading zero.
std::u16string FormatLocalTime(std::u16string_view format, time_t t);

// Code-unit order (a prefix sorts first): -1, 0 or 1.
int CompareUnits(std::u16string_view a, std::u16string_view b);
// A fixed UTF-16 field up to its terminator.
std::u16string FieldText(const char16_t* field, size_t size);
