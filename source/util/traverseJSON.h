#pragma once

#include "util/JSONVisitor.h"

struct cJSON;

namespace util {

// Parses text with cJSON and reports the root container's content to visitor,
// members in text order. A null text does nothing. Throws lang::Exception
// "JSON parsing failed here: {0}" before any event when the text does not parse.
void traverseJSON(const char* text, JSONVisitor& visitor);

// Walks node and its following siblings.
void traverseJSON(const cJSON* node, JSONVisitor& visitor);

} // namespace util
