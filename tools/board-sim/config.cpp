// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and checking the simulated board's configuration text.
#include "tools/board-sim/config.h"

#include "tools/board-sim/command_reader.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace boardsim {

namespace {

    // The demo dashboard of the README is drawn against exactly this text.
    const char* const kDefaultConfig
        = R"(# board-sim default layout: 14 data bytes, values step once a second.
interval = 1000
channel  = 1
input  = 0  0x01 walk             # byte 0: inputs, one bit walking from port 0 to port 7
output = 1  0x00                  # byte 1: outputs, switched by at+portK=V
gauge  = 2  215  195  235   1     # bytes 2-3: temperature 21.5 (divider 10), rising
gauge  = 4  452  400  600  -1     # bytes 4-5: humidity 45.2 (divider 10), falling
gauge  = 6  1013 1013 1013  0     # bytes 6-7: pressure 1013 (divider 1), steady
gauge  = 8  76   70   90    1     # bytes 8-9: level 76 (divider 1), crosses 80 and back
gauge  = 10 925  920  935   1     # bytes 10-11: boiler 92.5 (divider 10), always above 90
gauge  = 12 novalue               # bytes 12-13: FF FF, no value
log = at+log1h?  2 12 5  10       # temperature: 12 lines, 5 minutes apart
log = at+log12h? 2 24 30 10       # temperature: 24 lines, 30 minutes apart
log = at+log1h=temperatura  2 12 5  10  # the same, as the demo dashboard asks for it
log = at+log12h=temperatura 2 24 30 10
log = at+log1h=wilgotnosc  4 12 5  10   # humidity
log = at+log12h=wilgotnosc 4 24 30 10
log = at+log1h=cisnienie   6 12 5       # pressure
log = at+log12h=cisnienie  6 24 30
log = at+log1h=poziom      8 12 5       # level
log = at+log12h=poziom     8 24 30
log = at+log1h=kociol      10 12 5 10   # boiler
log = at+log12h=kociol     10 24 30 10
)";

    std::string Trim(const std::string& s)
    {
        size_t b = 0, e = s.size();
        while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
            ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
            --e;
        return s.substr(b, e - b);
    }

    std::string Lower(std::string s)
    {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    // A comment starts at a '#' or ';' that opens the line or follows a blank, so that log
    // command texts may still hold those characters.
    std::string StripComment(const std::string& line)
    {
        for (size_t i = 0; i < line.size(); ++i) {
            if ((line[i] == '#' || line[i] == ';')
                && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
                return line.substr(0, i);
        }
        return line;
    }

    std::vector<std::string> Words(const std::string& s)
    {
        std::vector<std::string> words;
        std::istringstream in(s);
        std::string w;
        while (in >> w)
            words.push_back(w);
        return words;
    }

    bool ParseBool(const std::string& text, bool& value)
    {
        const std::string t = Lower(text);
        if (t == "1" || t == "true" || t == "yes" || t == "on") {
            value = true;
            return true;
        }
        if (t == "0" || t == "false" || t == "no" || t == "off") {
            value = false;
            return true;
        }
        return false;
    }

    class LineParser
    {
    public:
        LineParser(const std::vector<std::string>& words, std::string& error)
            : m_words(words)
            , m_error(error)
        {
        }

        bool Count(size_t lo, size_t hi, const char* form)
        {
            if (m_words.size() >= lo && m_words.size() <= hi)
                return true;
            m_error = std::string("expected ") + form;
            return false;
        }

        bool Number(size_t i, const char* what, long long lo, long long hi, int& out)
        {
            long long v = 0;
            if (!ParseNumber(m_words[i], lo, hi, v)) {
                m_error = std::string(what) + " must be a number from " + std::to_string(lo)
                    + " to " + std::to_string(hi) + ", not \"" + m_words[i] + "\"";
                return false;
            }
            out = int(v);
            return true;
        }

    private:
        const std::vector<std::string>& m_words;
        std::string& m_error;
    };

    constexpr int kMaxRaw = 16383;
    constexpr int kMaxLogText = 64;

    bool ParseItemOrLog(const std::string& key, const std::vector<std::string>& w, Config& config,
        std::string& error)
    {
        LineParser p(w, error);
        Item item;
        if (key == "byte") {
            item.kind = ItemKind::Byte;
            if (!p.Count(2, 2, "byte = ADDRESS VALUE")
                || !p.Number(0, "address", 0, 254, item.address)
                || !p.Number(1, "value", 0, 255, item.start))
                return false;
        } else if (key == "input") {
            item.kind = ItemKind::Input;
            item.inputMode = InputMode::Walk;
            if (!p.Count(2, 3, "input = ADDRESS START [fixed|walk|count]")
                || !p.Number(0, "address", 0, 254, item.address)
                || !p.Number(1, "start", 0, 255, item.start))
                return false;
            if (w.size() == 3) {
                const std::string m = Lower(w[2]);
                if (m == "fixed")
                    item.inputMode = InputMode::Fixed;
                else if (m == "walk")
                    item.inputMode = InputMode::Walk;
                else if (m == "count")
                    item.inputMode = InputMode::Count;
                else {
                    error = "input mode must be fixed, walk or count, not \"" + w[2] + "\"";
                    return false;
                }
            }
        } else if (key == "output") {
            item.kind = ItemKind::Output;
            if (config.Output()) {
                error = "only one output byte: at+port addresses a single byte";
                return false;
            }
            if (!p.Count(2, 2, "output = ADDRESS START")
                || !p.Number(0, "address", 0, 254, item.address)
                || !p.Number(1, "start", 0, 255, item.start))
                return false;
        } else if (key == "gauge") {
            item.kind = ItemKind::Gauge;
            if (w.size() == 2 && Lower(w[1]) == "novalue") {
                item.noValue = true;
                if (!p.Number(0, "address", 0, 253, item.address))
                    return false;
            } else {
                if (!p.Count(5, 6,
                        "gauge = ADDRESS novalue, or gauge = ADDRESS START MIN MAX STEP [TREND]")
                    || !p.Number(0, "address", 0, 253, item.address)
                    || !p.Number(1, "start", 0, kMaxRaw, item.start)
                    || !p.Number(2, "min", 0, kMaxRaw, item.min)
                    || !p.Number(3, "max", 0, kMaxRaw, item.max)
                    || !p.Number(4, "step", -kMaxRaw, kMaxRaw, item.step))
                    return false;
                if (!(item.min <= item.start && item.start <= item.max)) {
                    error = "a gauge needs MIN <= START <= MAX";
                    return false;
                }
                if (w.size() == 6) {
                    const std::string t = Lower(w[5]);
                    if (t == "auto")
                        item.trend = TrendMode::Auto;
                    else if (t == "none")
                        item.trend = TrendMode::None;
                    else if (t == "falling")
                        item.trend = TrendMode::Falling;
                    else if (t == "steady")
                        item.trend = TrendMode::Steady;
                    else if (t == "rising")
                        item.trend = TrendMode::Rising;
                    else {
                        error = "trend must be auto, none, falling, steady or rising, not \"" + w[5]
                            + "\"";
                        return false;
                    }
                }
            }
        } else if (key == "log") {
            LogCommand log;
            if (!p.Count(4, 5, "log = TEXT GAUGE_ADDRESS POINTS MINUTES [DIVIDER]"))
                return false;
            if (!Unescape(w[0], log.text) || log.text.empty()
                || log.text.size() > size_t(kMaxLogText)) {
                error = "log command text must be 1 to " + std::to_string(kMaxLogText)
                    + " bytes with the escapes \\\\ \\r \\n \\t \\xHH";
                return false;
            }
            if (!p.Number(1, "gauge address", 0, 253, log.gaugeAddress)
                || !p.Number(2, "points", 0, 1000, log.points)
                || !p.Number(3, "minutes", 1, 1440, log.minutesApart))
                return false;
            if (w.size() == 5) {
                if (!p.Number(4, "divider", 1, 10000, log.divider))
                    return false;
                int d = log.divider;
                while (d % 10 == 0)
                    d /= 10;
                if (d != 1) {
                    error = "divider must be 1, 10, 100, 1000 or 10000";
                    return false;
                }
            }
            config.logs.push_back(log);
            return true;
        } else {
            error = "unknown key \"" + key + "\"";
            return false;
        }
        config.items.push_back(item);
        return true;
    }

} // namespace

int Config::FrameLength() const
{
    if (length >= 0)
        return length;
    int n = 0;
    for (const Item& item : items)
        n = std::max(n, item.address + item.Size());
    return n;
}

const Item* Config::Output() const
{
    for (const Item& item : items) {
        if (item.kind == ItemKind::Output)
            return &item;
    }
    return nullptr;
}

const Item* Config::GaugeAt(int address) const
{
    // The last one wins, as it does in the frame.
    const Item* found = nullptr;
    for (const Item& item : items) {
        if (item.kind == ItemKind::Gauge && item.address == address)
            found = &item;
    }
    return found;
}

bool ParseNumber(const std::string& text, long long lo, long long hi, long long& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    int base = 10;
    if (text.size() > i + 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        if (v > (1LL << 40))
            return false;
    }
    if (negative)
        v = -v;
    if (v < lo || v > hi)
        return false;
    value = v;
    return true;
}

bool ParseConfig(const std::string& text, Config& config, std::string& error)
{
    config.items.clear();
    config.logs.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line = Trim(StripComment(raw));
        if (line.empty())
            continue;
        const size_t eq = line.find('=');
        std::string lineError;
        bool ok = false;
        if (eq == std::string::npos) {
            lineError = "expected KEY = VALUE";
        } else {
            const std::string key = Lower(Trim(line.substr(0, eq)));
            const std::string value = Trim(line.substr(eq + 1));
            const std::vector<std::string> words = Words(value);
            long long n = 0;
            if (key == "length" || key == "interval" || key == "channel") {
                const long long lo = key == "length" ? 0 : 1;
                const long long hi = key == "length" ? 255 : key == "channel" ? 127 : 86400000;
                ok = words.size() == 1 && ParseNumber(words[0], lo, hi, n);
                if (!ok) {
                    lineError = key + " must be a number from " + std::to_string(lo) + " to "
                        + std::to_string(hi);
                } else if (key == "length") {
                    config.length = int(n);
                } else if (key == "interval") {
                    config.intervalMs = int(n);
                } else {
                    config.channel = int(n);
                }
            } else if (key == "frozen") {
                ok = words.size() == 1 && ParseBool(words[0], config.frozen);
                if (!ok)
                    lineError = "frozen must be 0 or 1";
            } else if (words.empty()) {
                lineError = "no value for \"" + key + "\"";
            } else {
                ok = ParseItemOrLog(key, words, config, lineError);
            }
        }
        if (!ok) {
            error = "line " + std::to_string(lineNumber) + ": " + lineError;
            return false;
        }
    }
    return true;
}

bool ValidateConfig(const Config& config, std::string& error)
{
    const int length = config.FrameLength();
    if (length > 255) {
        error = "the frame has more than 255 data bytes";
        return false;
    }
    for (const Item& item : config.items) {
        if (item.address + item.Size() > length) {
            error = "the item at address " + std::to_string(item.address)
                + " does not fit in a frame of " + std::to_string(length) + " bytes";
            return false;
        }
    }
    std::vector<std::string> texts;
    for (const LogCommand& log : config.logs) {
        if (!config.GaugeAt(log.gaugeAddress)) {
            error = "log command \"" + Escape(log.text) + "\": no gauge at address "
                + std::to_string(log.gaugeAddress);
            return false;
        }
        texts.push_back(log.text);
    }
    return CommandReader::CheckLogTexts(texts, error);
}

const char* DefaultConfigText() { return kDefaultConfig; }

std::string Escape(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c >= 0x7F || c == '#') {
            // '#' opens the command log's note lines, so a command never shows it bare.
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += char(c);
    }
    return out;
}

bool Unescape(const std::string& text, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i >= text.size())
            return false;
        switch (text[i]) {
        case '\\':
            bytes += '\\';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case 'x': {
            long long v = 0;
            if (i + 2 >= text.size() || !ParseNumber("0x" + text.substr(i + 1, 2), 0, 255, v))
                return false;
            bytes += char(v);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

} // namespace boardsim
