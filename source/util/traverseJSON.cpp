#include "util/traverseJSON.h"

#include "lang/Exception.h"

#include <cJSON.h>

#include <memory>

namespace util {

void traverseJSON(const cJSON* node, JSONVisitor& visitor)
{
    for (; node; node = node->next) {
        // The type tests mask off cJSON's reference and constant-key flags.
        const char* key = node->string;
        if (cJSON_IsFalse(node)) {
            visitor.visit(key, false);
        } else if (cJSON_IsTrue(node)) {
            visitor.visit(key, true);
        } else if (cJSON_IsNull(node)) {
            visitor.visit(key);
        } else if (cJSON_IsNumber(node)) {
            visitor.visit(key, node->valuedouble);
        } else if (cJSON_IsString(node)) {
            visitor.visit(key, static_cast<const char*>(node->valuestring));
        } else if (cJSON_IsArray(node)) {
            visitor.startArray(key);
            traverseJSON(node->child, visitor);
            visitor.endArray();
        } else if (cJSON_IsObject(node)) {
            visitor.startObject(key);
            traverseJSON(node->child, visitor);
            visitor.endObject();
        }
    }
}

void traverseJSON(const char* text, JSONVisitor& visitor)
{
    if (!text)
        return;
    // The parse end of cJSON_ParseWithOpts is the error position, kept per call
    // rather than in cJSON's global error pointer.
    const char* end = nullptr;
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithOpts(text, &end, 0), cJSON_Delete);
    if (!root)
        throw lang::Exception(lang::Format("JSON parsing failed here: {0}", end ? end : ""));
    traverseJSON(root->child, visitor);
}

} // namespace util
