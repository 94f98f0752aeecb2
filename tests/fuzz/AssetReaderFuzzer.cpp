// Feeds arbitrary bytes to the sheet (without image), font and composite readers of
// the chunk container, then measures and draws what they read.
#include "game/BitmapFont.h"
#include "game/CompoSpriteSet.h"
#include "game/SpriteProvider.h"
#include "game/SpriteSheet.h"
#include "io/ByteArrayInputStream.h"
#include "lang/Exception.h"
#include "support/gr/StubContext.h"

#include <cstddef>
#include <cstdint>

namespace {

// Knows the sprite names of the seed files.
class Sprites : public game::SpriteProvider
{
public:
    Sprites() : sheet(new game::SpriteSheet(nullptr))
    {
        // The sprites differ only by name, since they share the same numbers.
        for (const char* name : {"a", "b", "box", "bar", "dot"})
            sheet->createSprite(name, 0, 0, 8, 6, 4, 3);
    }
    game::Sprite* getSprite(const std::string& name) override { return sheet->getSprite(name); }
    lang::Ptr<game::SpriteSheet> sheet;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20))
        return 0;
    // Built on the first call and reused, so whatever state it keeps carries over to later inputs.
    static testgr::StubContext context;
    try {
        // Each reader gets its own stream from the first byte and its own try block, so a
        // rejection by one doesn't stop the next.
        io::ByteArrayInputStream in(data, int(size));
        lang::Ptr<game::SpriteSheet> sheet = new game::SpriteSheet(nullptr);
        sheet->loadSpriteDefinitions(&context, in, false, "fuzz/sheet.dat");
    } catch (const lang::Exception&) {
    }
    try {
        io::ByteArrayInputStream in(data, int(size));
        // The font's image stream holds no bytes.
        io::ByteArrayInputStream image;
        lang::Ptr<game::BitmapFont> font = new game::BitmapFont(&context, in, image);
        // The text is the start of the same input, so one input drives both the font and what it
        // draws: 10 bytes give 10 characters, 200 give 64. The explicit length keeps zero bytes in
        // the text.
        const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
        font->getBounds(text, game::Anchor(game::Anchor::VCENTER, game::Anchor::HCENTER), 1, 1000);
        font->drawString(&context, text, 0.f, 0.f, game::Anchor());
        font->filter(text);
    } catch (const lang::Exception&) {
    }
    try {
        io::ByteArrayInputStream in(data, int(size));
        // Declared before the set, which receives its raw address, so it is destroyed after the
        // set's pointer is released.
        Sprites sprites;
        lang::Ptr<game::CompoSpriteSet> set = new game::CompoSpriteSet(in, &sprites);
        // Reached only when the constructor accepts the bytes; an exception from one draw also
        // skips the remaining composites.
        for (const auto& [name, compo] : set->getCompoSprites())
            compo->draw(&context, 0.f, 0.f, game::Anchor(game::Anchor::BOTTOM, game::Anchor::RIGHT));
    } catch (const lang::Exception&) {
    }
    return 0;
}
