// The script's framed interface boxes and the fitting of text into lines.
#include "core/GameLua.h"

#include "game/Anchor.h"
#include "game/BitmapFont.h"
#include "game/Resources.h"
#include "gr/Context.h"
#include "lang/string.h"
#include "lua/LuaNumbers.h"
#include "lua/LuaStackRestore.h"
#include "lua/LuaState.h"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The text of a string or number value at index of the stack, else empty.
std::string_view textAt(lua_State* lua, int index)
{
    const int type = lua_type(lua, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return {};
    size_t size = 0;
    const char* text = lua_tolstring(lua, index, &size);
    return {text, size};
}

// Raw field of the table at index, left on the stack.
void pushField(lua_State* lua, int index, const char* key)
{
    lua_pushstring(lua, key);
    lua_rawget(lua, index);
}

// A component in 0..1 as a byte; out of range it would spill into the next channel.
uint32_t unitByte(double v)
{
    const double b = v * 255.0;
    if (!(b > 0.0))
        return 0;
    if (b >= 255.0)
        return 255;
    return static_cast<uint32_t>(b);
}

bool isBreak(char32_t c)
{
    return c == 10 || c == 32 || c == 45 || c == 0x200B;
}

} // namespace

void GameLua::registerBoxFunctions()
{
    registerLuaMethod("drawBoxNative", this, &GameLua::drawBox);
    registerMethod("clipText", this, &GameLua::clipText);
}

int GameLua::drawBox(lua::LuaState* state)
{
    gr::RenderState2D& rs = context->getRenderState2D();
    rs.translation = math::float2(0.f, 0.f);
    rs.scale = math::float2(1.f, 1.f);
    rs.rotationAngle = 0.f;
    rs.rotationMatrix = gr::RenderState2D().rotationMatrix;

    lua_State* lua = state->getLuaState();
    const int args = lua_gettop(lua);
    state->checkType(1, lua::LuaState::TYPE_TABLE);
    const float x = lua::detail::toFloat(lua::detail::toNumber(lua, 2));
    const float y = lua::detail::toFloat(lua::detail::toNumber(lua, 3));
    const float w = lua::detail::toFloat(lua::detail::toNumber(lua, 4));
    const float h = lua::detail::toFloat(lua::detail::toNumber(lua, 5));
    const std::string_view hAnchor = textAt(lua, 6);
    const std::string_view vAnchor = textAt(lua, 7);
    const bool coloured = args > 7 && lua_istable(lua, 8);

    // The part names stay on the stack while they are drawn.
    lua::LuaStackRestore guard(lua);
    static constexpr const char* keys[] = {"topMiddle", "bottomMiddle", "left", "right", "topLeft",
                                           "topRight", "bottomLeft", "bottomRight", "center"};
    std::string_view parts[9];
    for (int i = 0; i < 9; ++i) {
        pushField(lua, 1, keys[i]);
        parts[i] = textAt(lua, -1);
    }
    const std::string_view &top = parts[0], &bottom = parts[1], &left = parts[2], &right = parts[3];

    const float tH = static_cast<float>(resources->getSpriteHeight(top));
    const float bH = static_cast<float>(resources->getSpriteHeight(bottom));
    const float lW = static_cast<float>(resources->getSpriteWidth(left));
    const float rW = static_cast<float>(resources->getSpriteWidth(right));

    const float ox = hAnchor == "HCENTER" ? -w / 2.f : hAnchor == "RIGHT" ? -w : 0.f;
    const float oy = vAnchor == "VCENTER" ? -h / 2.f : vAnchor == "BOTTOM" ? -h : 0.f;

    const float topY = std::floor(y - tH + oy);
    const float bottomY = std::floor(y + h + oy + bH);
    if (topY > static_cast<float>(context->height()) || bottomY < 0.f)
        return 0;

    using game::Anchor;
    const float x0 = std::floor(x + ox), y0 = std::floor(y + oy);
    const float x1 = std::floor(x + w + ox), y1 = std::floor(y + h + oy);
    const Anchor topLeftAnchor(Anchor::TOP, Anchor::LEFT);
    if (!top.empty())
        resources->drawSprite(top, x0, topY, std::floor(w), std::floor(tH), topLeftAnchor);
    if (!bottom.empty())
        resources->drawSprite(bottom, x0, y1, std::floor(w), std::floor(bH), topLeftAnchor);
    if (!left.empty())
        resources->drawSprite(left, std::floor(x - lW + ox), y0, std::floor(lW), std::floor(h), topLeftAnchor);
    if (!right.empty())
        resources->drawSprite(right, x1, y0, std::floor(rW), std::floor(h), topLeftAnchor);
    if (!parts[4].empty())
        resources->drawSprite(parts[4], x0, y0, Anchor(Anchor::BOTTOM, Anchor::RIGHT));
    if (!parts[5].empty())
        resources->drawSprite(parts[5], x1, y0, Anchor(Anchor::BOTTOM, Anchor::LEFT));
    if (!parts[6].empty())
        resources->drawSprite(parts[6], x0, y1, Anchor(Anchor::TOP, Anchor::RIGHT));
    if (!parts[7].empty())
        resources->drawSprite(parts[7], x1, y1, Anchor(Anchor::TOP, Anchor::LEFT));

    if (coloured) {
        uint32_t colour = 0;
        static constexpr const char* channels[] = {"alpha", "red", "green", "blue"};
        for (const char* channel : channels) {
            pushField(lua, 8, channel);
            const double v = lua_type(lua, -1) == LUA_TNUMBER ? lua_tonumber(lua, -1) : 1.0;
            lua_pop(lua, 1);
            colour = colour << 8 | unitByte(v);
        }
        // The fill ends one pixel short of the box on the right and at the bottom.
        const float fx2 = std::floor(x + w - 1.f + ox), fy2 = std::floor(y + h - 1.f + oy);
        rs = gr::RenderState2D();
        using lua::detail::toInt;
        context->fillRect2D(colour, toInt(x0), toInt(y0), toInt(fx2 - x0), toInt(fy2 - y0));
    } else if (!parts[8].empty()) {
        resources->drawSprite(parts[8], x0, y0, w, h, topLeftAnchor);
    }
    return 0;
}

void GameLua::clipText(std::string groupName, std::string textId, float maxWidth)
{
    lua_State* lua = m_state->getLuaState();
    lua::LuaStackRestore guard(lua);
    lua_newtable(lua);
    const int linesIndex = lua_gettop(lua);
    int widest = 0;

    if (!(maxWidth > 0.f)) {
        lua_pushstring(lua, "");
        lua_rawseti(lua, linesIndex, 1);
    } else {
        // One canonical UTF-8 form, with the byte offset of every character in it.
        const lang::u32string codes = lang::string::toUTF32string(resources->getString(groupName, textId));
        const std::string text = lang::string::toUTF8string(codes);
        const int len = static_cast<int>(codes.size());
        std::vector<size_t> offsets;
        offsets.reserve(codes.size() + 1);
        for (size_t i = 0; i < text.size(); ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
                offsets.push_back(i);
        offsets.resize(codes.size());
        offsets.push_back(text.size());

        // A bitmap font's run is its glyphs' widths and the tracking between them, so each
        // character is measured once and a run's width comes from the sums; other fonts
        // measure every run, as their widths need not add up.
        const auto* bitmap = dynamic_cast<const game::BitmapFont*>(resources->getFont());
        std::vector<int64_t> sums;
        int64_t tracking = 0;
        if (bitmap) {
            sums.resize(codes.size() + 1);
            // Each on its own: the font walks a text from its start to the range.
            lang::u32string one(1, 0);
            for (int i = 0; i < len; ++i) {
                one[0] = codes[i];
                sums[i + 1] = sums[i] + bitmap->getStringWidth(one, 0, 1);
            }
            tracking = bitmap->getTracking();
        }
        std::string piece;
        if (!bitmap)
            piece.reserve(text.size());
        auto width = [&](int from, int count) {
            if (bitmap) {
                if (count <= 0)
                    return 0;
                const int64_t w = sums[from + count] - sums[from] + (count - 1) * tracking;
                return static_cast<int>(std::clamp<int64_t>(w, INT_MIN, INT_MAX));
            }
            piece.assign(text, offsets[from], offsets[from + count] - offsets[from]);
            return resources->getStringWidth(piece, 0, count);
        };
        // The first break character at or after each position, found once.
        std::vector<int> nextBreak(codes.size() + 1, len);
        for (int i = len - 1; i >= 0; --i)
            nextBreak[i] = isBreak(codes[i]) ? i : nextBreak[i + 1];

        // A line's break candidates: the run [pos, end) and where the next line starts.
        struct Candidate
        {
            int end, next;
            bool last;
        };
        std::vector<Candidate> candidates;
        // The widths of the line's runs measured so far, by length.
        std::vector<std::pair<int, int>> measured;
        // Runs grow wider as they grow longer, so the longest run that fits is found by
        // doubling then halving: a text costs about its length in measuring, not the
        // square of its lines, which matters where every run goes through Java.
        int pos = 0, line = 0;
        // The candidate the last line ended at: a text's lines tend to hold as many words.
        size_t hint = 0;
        while (pos < len) {
            measured.clear();
            auto widthOf = [&](int count) {
                for (const auto& [c, w] : measured)
                    if (c == count)
                        return w;
                const int w = width(pos, count);
                measured.emplace_back(count, w);
                return w;
            };
            auto fits = [&](int count) { return static_cast<float>(widthOf(count)) < maxWidth; };
            // The longest run below hi that fits, given that lo fits and hi does not.
            auto longestBelow = [&](int lo, int hi) {
                while (hi - lo > 1) {
                    const int mid = lo + (hi - lo) / 2;
                    (fits(mid) ? lo : hi) = mid;
                }
                return lo;
            };
            candidates.clear();
            int scan = pos;
            auto extend = [&] {
                if (!candidates.empty() && candidates.back().last)
                    return false;
                int end = nextBreak[scan];
                if (end < len && codes[end] == 45)
                    ++end;
                if (end == len || codes[end] == 10) {
                    candidates.push_back({end, end, true});
                    return true;
                }
                int run = end;
                while (run < len && (codes[run] == 32 || codes[run] == 0x200B))
                    ++run;
                candidates.push_back({end, run == len ? len : run, run == len});
                scan = run;
                return true;
            };
            extend();
            const int first = candidates[0].end - pos;
            // A long first word is measured only as far as the line goes.
            constexpr int kLongWord = 64;
            int cutLo = 0, cutHi = first;
            bool firstFits;
            if (first <= kLongWord) {
                firstFits = fits(first);
            } else {
                int m = 1;
                while (m < first && fits(m))
                    cutLo = m, m *= 2;
                firstFits = m >= first && fits(first);
                cutHi = std::min(m, first);
            }
            int lineEnd, next;
            if (firstFits) {
                size_t lo = 0, hi = 0, step = 1;
                if (hint > 0) {
                    while (candidates.size() <= hint && extend()) {
                    }
                    const size_t k = std::min(hint, candidates.size() - 1);
                    (fits(candidates[k].end - pos) ? lo : hi) = k;
                }
                while (hi == 0 && !candidates[lo].last) {
                    size_t k = lo + step;
                    while (candidates.size() <= k && extend()) {
                    }
                    k = std::min(k, candidates.size() - 1);
                    if (!fits(candidates[k].end - pos)) {
                        hi = k;
                        break;
                    }
                    lo = k;
                    step *= 2;
                }
                while (hi > lo + 1) {
                    const size_t mid = lo + (hi - lo) / 2;
                    (fits(candidates[mid].end - pos) ? lo : hi) = mid;
                }
                lineEnd = candidates[lo].end;
                next = candidates[lo].next;
                hint = lo;
            } else {
                // A word wider than the line is cut; at least one character is taken, so a
                // width below the widest glyph still ends.
                lineEnd = next = pos + std::max(longestBelow(cutLo, cutHi), 1);
            }
            widest = std::max(widest, widthOf(lineEnd - pos));
            lua_pushlstring(lua, text.data() + offsets[pos], offsets[lineEnd] - offsets[pos]);
            lua_rawseti(lua, linesIndex, ++line);
            pos = next < len && codes[next] == 10 ? next + 1 : next;
        }
    }

    clippedTextTable.setNumber("widestLine", static_cast<float>(widest));
    clippedTextTable.getRef();
    lua_pushstring(lua, "lines");
    lua_pushvalue(lua, linesIndex);
    lua_rawset(lua, -3);
}
