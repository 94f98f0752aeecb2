#pragma once

#include "game/Resources.h"
#include "game/SpriteNameCache.h"
#include "lang/Ptr.h"
#include "lua/LuaObject.h"

#include <memory>
#include <string>

namespace gr {
class Context;
}

namespace game {

// The scripts' resource table, the global "res": one registry and the functions that
// load, draw, measure and play through it. Called with a dot; arguments are strict.
class LuaResources : public lua::LuaObject
{
public:
    LuaResources(lua::LuaState* state, gr::Context* context);
    ~LuaResources() override;

    Resources& getResources() { return *resources; }
    float getMasterVolume() const { return resources->getMasterVolume(); }

private:
    // Functions with optional booleans or several results read the stack themselves.
    int createSpriteSheet(lua::LuaState* state);
    int createCompoSpriteSet(lua::LuaState* state);
    int createBitmapFont(lua::LuaState* state);
    int createSystemFont(lua::LuaState* state);
    int createTextGroupSet(lua::LuaState* state);
    int createAudio(lua::LuaState* state);
    int releaseSpriteSheet(lua::LuaState* state);
    int getAvailableSystemFonts(lua::LuaState* state);
    int drawSprite(lua::LuaState* state);
    // drawSprite past its common call: the colon form, anchors, a size.
    int drawSpriteAnyForm(lua_State* lua, int second, int n);
    int drawString(lua::LuaState* state);
    int getClipRect(lua::LuaState* state);
    int playAudio(lua::LuaState* state);
    int stopAudio(lua::LuaState* state);
    int isAudioPlaying(lua::LuaState* state);
    int getSpriteBounds(lua::LuaState* state);
    int getSpritePivot(lua::LuaState* state);
    int getCompoSpriteBounds(lua::LuaState* state);
    int getCompoSpriteData(lua::LuaState* state);

    void setPath(std::string path);
    void createAudioOutput(int channels, int bitsPerSample, int samplesPerSecond);
    void createAudioInput(int channels, int bitsPerSample, int samplesPerSecond);
    void createCompositeAudio(std::string id, lua::LuaTable clipIds);
    void captureSprite(std::string name);
    void releaseCompoSpriteSet(std::string file);
    void releaseFont(std::string id);
    void releaseTextGroupSet(std::string file);
    void releaseAudio(std::string id);
    void loadLocale(std::string set, std::string locale);
    void useLocale(std::string locale);
    void useFont(std::string id);
    void setClipRect(float x, float y, float width, float height);
    std::string getString(std::string set, std::string id);
    void stopAllAudio();
    int getStringWidth(std::string text);
    int getFontMaxAscending();
    int getFontMaxDescending();
    int getFontLeading();
    int getFontTracking();
    int getFontHeight();
    std::string getLocale();
    bool startAudioOutput();
    void stopAudioOutput();
    void startAudioInput();
    void stopAudioInput();
    void setMasterVolume(float volume);
    void setTrackVolume(int volume, int track);
    float getTrackVolume(int track);
    bool openURL(std::string url);

    lang::Ptr<Resources> resources;
    // The registry's context, for drawing sprites without a call through it.
    gr::Context* context;
    // drawSprite's names, resolved once per Lua string.
    std::unique_ptr<SpriteNameCache> spriteNames;
};

} // namespace game
