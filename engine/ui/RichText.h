#pragma once
// The text package's interface text and input field: a text with margins, a font asset with a shared
// material and a per-component copy of it, a colour-gradient preset, the corners of its characters and its
// link table (filled by whoever lays the text out; the stand-in lays nothing out). Main thread only.

#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace engine {

// Four corner colours of a text's characters.
class ColorGradient : public Object {
  public:
    explicit ColorGradient(std::string name = {}, glm::vec4 all = glm::vec4(1.0f))
        : Object(std::move(name)), topLeft(all), topRight(all), bottomLeft(all), bottomRight(all) {}
    glm::vec4 topLeft, topRight, bottomLeft, bottomRight;
};

// One laid-out character: its UTF-16 unit and its corners in the text's local space.
struct TextCharacterInfo {
    char32_t character = 0;
    int index = 0;  // UTF-16 index in the text
    glm::vec3 bottomLeft{0.0f}, topLeft{0.0f}, topRight{0.0f}, bottomRight{0.0f};
    bool isVisible = true;
};

// One link of a text: its id and the characters it spans.
struct TextLinkInfo {
    std::string linkId;
    std::string linkText;
    int linkTextfirstCharacterIndex = 0;
    int linkTextLength = 0;
};

class RichText : public Graphic {
  public:
    const std::string& GetText() const { return text_; }
    virtual void SetText(std::string text) {
        text_ = std::move(text);
        SetVerticesDirty();
    }
    float FontSize() const { return fontSize_; }
    void SetFontSize(float size) { fontSize_ = size; }
    // Left, top, right, bottom, in the rectangle's units.
    glm::vec4 Margin() const { return margin_; }
    void SetMargin(glm::vec4 margin) { margin_ = margin; }

    // Null for the renderer's default font.
    FontAsset* Font() const { return font_.Get(); }
    void SetFont(FontAsset* font) { font_ = font; }

    // The material the font is drawn with, shared by every text that uses it; null when none is set.
    Material* FontSharedMaterial() const { return sharedMaterial_.Get(); }
    // Drops the component's own copy.
    void SetFontSharedMaterial(Material* material);
    // The component's own copy of the shared material, made on first read (null without a shared one); edits
    // reach only this text.
    Material* FontMaterial();
    // Replaces the shared material by an own copy of material.
    void SetFontMaterial(Material* material);
    // Whether the component has made its own copy.
    bool HasOwnFontMaterial() const { return ownMaterial_ != nullptr; }
    // The own copy when there is one, else the shared material, else the default.
    Material* GetMaterial() const override;

    // Null when none is set or it was destroyed.
    ColorGradient* ColorGradientPreset() const { return gradientPreset_.Get(); }
    void SetColorGradientPreset(ColorGradient* preset) {
        gradientPreset_ = preset;
        SetVerticesDirty();
    }
    bool EnableVertexGradient() const { return enableVertexGradient_; }
    void SetEnableVertexGradient(bool value) { enableVertexGradient_ = value; }

    // The layout of the text: tests and effects fill these.
    std::vector<TextCharacterInfo> characterInfo;
    std::vector<TextLinkInfo> linkInfo;

  private:
    QV_DESCRIBE_FRIEND(RichText)
    std::string text_;
    float fontSize_ = 36.0f;
    glm::vec4 margin_{0.0f};
    Ref<FontAsset> font_;
    Ref<Material> sharedMaterial_;
    std::unique_ptr<Material> ownMaterial_;
    Ref<ColorGradient> gradientPreset_;
    bool enableVertexGradient_ = false;
};

// The package's world-space text (on a plain node, drawn in the scene): its text, colour and size.
class RichWorldText : public Component {
  public:
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }
    glm::vec4 Color() const { return color_; }
    void SetColor(glm::vec4 rgba) { color_ = rgba; }
    float FontSize() const { return fontSize_; }
    void SetFontSize(float size) { fontSize_ = size; }

  private:
    QV_DESCRIBE_FRIEND(RichWorldText)
    std::string text_;
    glm::vec4 color_{1.0f};
    float fontSize_ = 36.0f;
};

// The package's input field: the field behaviour with a caret colour, a placeholder and the package text that
// shows the text.
class RichInputField : public InputFieldBase {
  public:
    Ref<RichText> textComponent;
    Ref<Graphic> placeholder;

    glm::vec4 CaretColor() const { return caretColor_; }
    void SetCaretColor(glm::vec4 rgba) {
        caretColor_ = rgba;
        customCaretColor_ = true;
    }
    bool CustomCaretColor() const { return customCaretColor_; }
    void SetCustomCaretColor(bool value) { customCaretColor_ = value; }

  protected:
    void OnTextChanged() override;

  private:
    glm::vec4 caretColor_{0.2f, 0.2f, 0.2f, 1.0f};
    bool customCaretColor_ = false;
};

constexpr auto qvDescribeFields(RichText*) {
    return std::make_tuple(MakeField("color", &RichText::color_),
                           MakeField("raycastTarget", &RichText::raycastTarget_),
                           MakeField("text", &RichText::text_), MakeField("fontSize", &RichText::fontSize_),
                           MakeField("margin", &RichText::margin_));
}
constexpr const char* qvDescribeName(RichText*) {
    return "RichText";
}
QV_DESCRIBE_EMPTY(RichInputField)
constexpr auto qvDescribeFields(RichWorldText*) {
    return std::make_tuple(MakeField("text", &RichWorldText::text_),
                           MakeField("fontSize", &RichWorldText::fontSize_));
}
constexpr const char* qvDescribeName(RichWorldText*) {
    return "RichWorldText";
}

}  // namespace engine
