#pragma once
// A language library's table as bytes, for the langtable fuzz target and its seed writer.
//   u32 abiVersion, u8 nullArrays (bit 0 strings, 1 menu items, 2 accelerators, 3 dialog texts),
//   u8 counts x4, then the records: string {i32 id, text}, menu item {i32 menu, i32 level,
//   i32 command, text}, accelerator {i32 x4}, dialog text {i32 dialog, i32 control, text}.
//   text: u8 length (255: a null pointer; 254: 800 bytes, past the longest text allowed), then
//   that many bytes. Integers little-endian.
// Bytes that run out read as zeros and empty texts, so every input gives some table.
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "player/lang/LanguageTable.h"

namespace fuzz {

class LangTableFromBytes {
public:
    LangTableFromBytes(const uint8_t* data, size_t size) : p_(data), n_(size)
    {
        table.abiVersion = u32();
        const uint8_t nulls = u8();
        const uint32_t counts[4] = {u8(), u8(), u8(), u8()};
        for (uint32_t i = 0; i < counts[0]; ++i) {
            const int32_t id = i32();
            strings_.push_back({id, text()});
        }
        for (uint32_t i = 0; i < counts[1]; ++i) {
            const int32_t menu = i32(), level = i32(), command = i32();
            menus_.push_back({menu, level, command, text()});
        }
        for (uint32_t i = 0; i < counts[2]; ++i) {
            const int32_t t = i32(), key = i32(), mods = i32(), command = i32();
            accels_.push_back({t, key, mods, command});
        }
        for (uint32_t i = 0; i < counts[3]; ++i) {
            const int32_t dialog = i32(), control = i32();
            dialogs_.push_back({dialog, control, text()});
        }
        // Arrays in buffers of exactly their size: a read past a count is caught.
        table.strings = (nulls & 1) ? nullptr : strings_.data();
        table.stringCount = counts[0];
        table.menuItems = (nulls & 2) ? nullptr : menus_.data();
        table.menuItemCount = counts[1];
        table.accels = (nulls & 4) ? nullptr : accels_.data();
        table.accelCount = counts[2];
        table.dialogTexts = (nulls & 8) ? nullptr : dialogs_.data();
        table.dialogTextCount = counts[3];
    }
    LangTableFromBytes(const LangTableFromBytes&) = delete;
    LangTableFromBytes& operator=(const LangTableFromBytes&) = delete;

    VistrelLangTable table{};

private:
    uint8_t u8() { return n_ ? (--n_, *p_++) : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    const char* text()
    {
        const uint8_t length = u8();
        if (length == 255)
            return nullptr;
        const size_t want = length == 254 ? 800 : length;
        const size_t take = want < n_ ? want : n_;
        texts_.emplace_back(reinterpret_cast<const char*>(p_), take);
        p_ += take;
        n_ -= take;
        return texts_.back().c_str();
    }

    const uint8_t* p_;
    size_t n_;
    std::deque<std::string> texts_;   // stable addresses
    std::vector<VistrelLangString> strings_;
    std::vector<VistrelLangMenuItem> menus_;
    std::vector<VistrelLangAccel> accels_;
    std::vector<VistrelLangDialogText> dialogs_;
};

// The other way, for seeds: a real table as bytes (at most 254 entries of each kind and 254
// bytes of each text are kept, as the format holds).
inline std::string langTableToBytes(const VistrelLangTable& t)
{
    std::string out;
    auto u8 = [&](uint32_t v) { out += char(v & 0xFF); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            u8(v >> (8 * i));
    };
    auto text = [&](const char* s) {
        if (!s) {
            u8(255);
            return;
        }
        const size_t len = std::strlen(s) < 253 ? std::strlen(s) : 253;
        u8(uint32_t(len));
        out.append(s, len);
    };
    auto cap = [](uint32_t n) { return n < 254 ? n : 254; };
    u32(t.abiVersion);
    u8((t.strings ? 0 : 1) | (t.menuItems ? 0 : 2) | (t.accels ? 0 : 4) | (t.dialogTexts ? 0 : 8));
    u8(cap(t.stringCount));
    u8(cap(t.menuItemCount));
    u8(cap(t.accelCount));
    u8(cap(t.dialogTextCount));
    for (uint32_t i = 0; t.strings && i < cap(t.stringCount); ++i) {
        u32(uint32_t(t.strings[i].id));
        text(t.strings[i].text);
    }
    for (uint32_t i = 0; t.menuItems && i < cap(t.menuItemCount); ++i) {
        u32(uint32_t(t.menuItems[i].menu));
        u32(uint32_t(t.menuItems[i].level));
        u32(uint32_t(t.menuItems[i].command));
        text(t.menuItems[i].text);
    }
    for (uint32_t i = 0; t.accels && i < cap(t.accelCount); ++i) {
        u32(uint32_t(t.accels[i].table));
        u32(uint32_t(t.accels[i].key));
        u32(uint32_t(t.accels[i].modifiers));
        u32(uint32_t(t.accels[i].command));
    }
    for (uint32_t i = 0; t.dialogTexts && i < cap(t.dialogTextCount); ++i) {
        u32(uint32_t(t.dialogTexts[i].dialog));
        u32(uint32_t(t.dialogTexts[i].control));
        text(t.dialogTexts[i].text);
    }
    return out;
}

} // namespace fuzz
