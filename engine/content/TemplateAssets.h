#pragma once
// Loaded objects as object templates: a Template stands for itself, a template asset (stored as "template")
// is parsed on first use and its template kept while the asset lives, and a live Node is copied as it is.
// Main thread only.

#include "engine/core/Object.h"

namespace engine {

class Node;
class Template;

class TemplateAssets {
  public:
    TemplateAssets() = delete;

    // The template `loaded` stands for; null for anything else (logged when a template asset does not parse).
    // The template lives as long as the asset, or until Clear.
    static Template* Of(Object* loaded);
    // A copy of `loaded` under parent (local placement unless keepWorld); null for what is no template.
    static Node* Instantiate(Object* loaded, Node* parent = nullptr, bool keepWorld = false);
    // Drops every kept template (teardown and tests); Refs to them read empty afterwards.
    static void Clear();
};

}  // namespace engine
