/*
 * Collects create requests and carries them out one at a time, so that loading can be spread over
 * several calls. The queue methods append an entry unless it is already waiting, and loadQueued
 * hands the front entry to the create method of its kind. Order matters to callers: a composite
 * set must be queued after the sheets whose sprites it uses.
 */
#include "game/Resources.h"

#include <algorithm>

namespace game {

// Compares the file as passed and ignores the kind, so one file waits only once even when asked
// for under two kinds.
void Resources::queueCreate(const std::string& file, int kind)
{
    const bool queued =
        std::any_of(queue.begin(), queue.end(), [&](const QueueEntry& e) { return e.file == file; });
    if (!queued)
        queue.push_back(QueueEntry{file, std::string(), kind});
}

void Resources::queueCreateSpriteSheet(const std::string& file)
{
    queueCreate(file, QueueEntry::SPRITE_SHEET);
}

void Resources::queueCreateCompoSpriteSet(const std::string& file)
{
    queueCreate(file, QueueEntry::COMPO_SPRITE_SET);
}

void Resources::queueCreateBitmapFont(const std::string& file)
{
    queueCreate(file, QueueEntry::BITMAP_FONT);
}

void Resources::queueCreateTextGroupSet(const std::string& file)
{
    queueCreate(file, QueueEntry::TEXT_GROUP_SET);
}

// Compares ids, not files: one file may wait under several ids.
void Resources::queueCreateAudio(const std::string& file, const std::string& id)
{
    const bool queued = std::any_of(queue.begin(), queue.end(), [&](const QueueEntry& e) { return e.id == id; });
    if (!queued)
        queue.push_back(QueueEntry{file, id, QueueEntry::AUDIO});
}

int Resources::queueSize() const
{
    return static_cast<int>(queue.size());
}

void Resources::loadQueued()
{
    if (queue.empty())
        return;
    // Taken off first: a failing entry is gone, the ones behind it stay.
    const QueueEntry entry = queue.front();
    // The entry above is a copy because this erase destroys the queue's own element.
    queue.erase(queue.begin());
    switch (entry.kind) {
    case QueueEntry::SPRITE_SHEET:
        createSpriteSheet(entry.file, false, true);
        break;
    case QueueEntry::COMPO_SPRITE_SET:
        createCompoSpriteSet(entry.file, false);
        break;
    case QueueEntry::BITMAP_FONT:
        createBitmapFont(entry.file, false);
        break;
    case QueueEntry::TEXT_GROUP_SET:
        createTextGroupSet(entry.file, false);
        break;
    case QueueEntry::AUDIO:
        // Like every queued create, a registered key is kept as it is; always streamed.
        if (!getAudioClip(entry.id))
            createAudio(entry.file, entry.id, true);
        break;
    default:
        break;
    }
}

// When an entry throws, the loop ends; calling again goes on with the entry after it.
void Resources::loadAllQueued()
{
    while (queueSize() != 0)
        loadQueued();
}

} // namespace game
