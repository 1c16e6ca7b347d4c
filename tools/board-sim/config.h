// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated board's frame layout and log commands, read from "key = value" text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

enum class ItemKind { Byte, Input, Output, Gauge };
enum class InputMode { Fixed, Walk, Count };
// The numbers of Auto's neighbours are the trend codes of a gauge word.
enum class TrendMode { None = 0, Falling = 1, Steady = 2, Rising = 3, Auto = 4 };

// One field of the frame. Items are laid down in the order of the text, so a later item that
// overlaps an earlier one wins, as overlapping group boxes on a dashboard may.
struct Item
{
    ItemKind kind = ItemKind::Byte;
    int address = 0;
    int start = 0;
    InputMode inputMode = InputMode::Fixed;
    bool noValue = false;
    int min = 0;
    int max = 0;
    int step = 0;
    TrendMode trend = TrendMode::Auto;

    int Size() const { return kind == ItemKind::Gauge ? 2 : 1; }
};

struct LogCommand
{
    std::string text;
    int gaugeAddress = 0;
    int points = 0;
    int minutesApart = 0;
    int divider = 1;
};

struct Config
{
    int length = -1; // -1: just long enough for the items
    int intervalMs = 1000;
    int channel = 1;
    bool frozen = false;
    std::vector<Item> items;
    std::vector<LogCommand> logs;

    int FrameLength() const;
    const Item* Output() const;
    const Item* GaugeAt(int address) const;
};

// Reads the text over config (whose scalar settings keep their values when the text has no
// key for them). On failure error names the line.
bool ParseConfig(const std::string& text, Config& config, std::string& error);
// Rules across items, checked once the command line has had its say.
bool ValidateConfig(const Config& config, std::string& error);
const char* DefaultConfigText();

// The escapes understood in log command texts and written by the command log: \\ \r \n \t \xHH.
std::string Escape(const std::string& bytes);
bool Unescape(const std::string& text, std::string& bytes);

// Decimal or 0x-prefixed hexadecimal, the whole text, within [lo, hi].
bool ParseNumber(const std::string& text, long long lo, long long hi, long long& value);

} // namespace boardsim
