/*
 * Tracks the address of every living DialogTemplate: constructors append it, the destructor
 * removes it.
 */
#include "platform/ui/DialogTemplate.h"

#include <algorithm>

namespace ui {

namespace {
// Built on first use, so static templates in other files can register in any initialization order,
// and destroyed after them.
std::vector<const DialogTemplate*>& TemplateRegistry() {
    static std::vector<const DialogTemplate*> all;
    return all;
}
} // namespace

DialogTemplate::DialogTemplate(int id_, std::u16string_view caption_, int width_, int height_, int pointSize_,
                               std::vector<ControlDef> controls_)
    : id(id_), caption(caption_), width(width_), height(height_), pointSize(pointSize_),
      controls(std::move(controls_)) {
    TemplateRegistry().push_back(this);
}

DialogTemplate::DialogTemplate(const DialogTemplate& other)
    : id(other.id), caption(other.caption), width(other.width), height(other.height), pointSize(other.pointSize),
      controls(other.controls) {
    // A copy has its own address, so it needs its own entry.
    TemplateRegistry().push_back(this);
}

DialogTemplate::~DialogTemplate() {
    auto& all = TemplateRegistry();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Returns a snapshot; its pointers own nothing and dangle once their template is destroyed.
std::vector<const DialogTemplate*> AllDialogTemplates() { return TemplateRegistry(); }

} // namespace ui
