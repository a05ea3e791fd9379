#include "platform/ui/X11DisplayModes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// Xlib names a type Status by a macro; the enum of this layer has the name.
#undef Status

#include <algorithm>
#include <cmath>
#include <memory>

namespace ui::x11modes {

namespace {

// A connection of its own: the program's windows keep theirs.
class Connection {
public:
    explicit Connection(const std::string& name) : dpy_(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {}
    ~Connection() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* Get() const { return dpy_; }

private:
    Display* dpy_;
};

struct FreeResources {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct FreeOutput {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct FreeCrtc {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
using Resources = std::unique_ptr<XRRScreenResources, FreeResources>;
using OutputInfo = std::unique_ptr<XRROutputInfo, FreeOutput>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, FreeCrtc>;

// Output switching needs RandR 1.2.
bool HasRandr(Display* dpy) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(dpy, &event, &error) || !XRRQueryVersion(dpy, &major, &minor)) return false;
    return major > 1 || (major == 1 && minor >= 2);
}

const XRRModeInfo* FindMode(const XRRScreenResources* res, RRMode id) {
    for (int i = 0; i < res->nmode; ++i)
        if (res->modes[i].id == id) return &res->modes[i];
    return nullptr;
}

int Frequency(const XRRModeInfo& m) {
    double lines = m.vTotal;
    if (m.modeFlags & RR_DoubleScan) lines *= 2;
    if (m.modeFlags & RR_Interlace) lines /= 2;
    if (m.hTotal == 0 || lines <= 0) return 0;
    return int(std::lround(double(m.dotClock) / (double(m.hTotal) * lines)));
}

// The output's id: by name when one is given, else the primary output or the first
// connected one that has a CRTC.
RROutput FindOutput(Display* dpy, const XRRScreenResources* res, const std::string& name) {
    RROutput fallback = 0;
    const RROutput primary = XRRGetOutputPrimary(dpy, DefaultRootWindow(dpy));
    for (int i = 0; i < res->noutput; ++i) {
        OutputInfo info(XRRGetOutputInfo(dpy, const_cast<XRRScreenResources*>(res), res->outputs[i]));
        if (!info) continue;
        if (!name.empty()) {
            if (name == info->name) return res->outputs[i];
            continue;
        }
        if (info->connection != RR_Connected || info->crtc == 0) continue;
        if (res->outputs[i] == primary) return primary;
        if (!fallback) fallback = res->outputs[i];
    }
    return fallback;
}

// X errors of the requests here (a mode the server refuses) are counted, never
// fatal; the program's own handler comes back afterwards.
int errorCount = 0;
int CountError(Display*, XErrorEvent*) {
    ++errorCount;
    return 0;
}

class QuietErrors {
public:
    QuietErrors() : previous_(XSetErrorHandler(CountError)) { errorCount = 0; }
    ~QuietErrors() { XSetErrorHandler(previous_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;
    bool Failed() const { return errorCount != 0; }

private:
    int (*previous_)(Display*, XErrorEvent*);
};

} // namespace

OutputModes Read(const std::string& display) {
    OutputModes out;
    Connection c(display);
    Display* dpy = c.Get();
    if (!dpy) return out;
    if (!HasRandr(dpy)) {
        out.status = Status::NoRandr;
        return out;
    }
    QuietErrors errors;
    Resources res(XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy)));
    const RROutput id = res ? FindOutput(dpy, res.get(), {}) : 0;
    OutputInfo info(id ? XRRGetOutputInfo(dpy, res.get(), id) : nullptr);
    if (!info) {
        out.status = Status::NoOutput;
        return out;
    }
    out.status = Status::Ok;
    out.output = info->name;
    CrtcInfo crtc(info->crtc ? XRRGetCrtcInfo(dpy, res.get(), info->crtc) : nullptr);
    if (crtc) out.current = crtc->mode;
    const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    const int bits = depth >= 24 ? 32 : depth;
    for (int i = 0; i < info->nmode; ++i) {
        const XRRModeInfo* m = FindMode(res.get(), info->modes[i]);
        if (m) out.modes.push_back({int(m->width), int(m->height), bits, Frequency(*m), m->id});
    }
    return out;
}

bool Apply(const std::string& display, const std::string& output, unsigned long id) {
    Connection c(display);
    Display* dpy = c.Get();
    if (!dpy || !HasRandr(dpy)) return false;
    QuietErrors errors;
    const Window root = DefaultRootWindow(dpy);
    Resources res(XRRGetScreenResourcesCurrent(dpy, root));
    if (!res) return false;
    const RROutput outputId = FindOutput(dpy, res.get(), output);
    OutputInfo info(outputId ? XRRGetOutputInfo(dpy, res.get(), outputId) : nullptr);
    const XRRModeInfo* mode = FindMode(res.get(), id);
    if (!info || !info->crtc || !mode ||
        std::find(info->modes, info->modes + info->nmode, id) == info->modes + info->nmode)
        return false;
    CrtcInfo crtc(XRRGetCrtcInfo(dpy, res.get(), info->crtc));
    if (!crtc) return false;
    if (crtc->mode == id) return true;

    // The screen holds every lit CRTC: the others as they are, this one with the
    // new mode at its place.
    const bool turned = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
    const int modeWidth = int(turned ? mode->height : mode->width);
    const int modeHeight = int(turned ? mode->width : mode->height);
    int width = crtc->x + modeWidth, height = crtc->y + modeHeight;
    for (int i = 0; i < res->ncrtc; ++i) {
        if (res->crtcs[i] == info->crtc) continue;
        CrtcInfo other(XRRGetCrtcInfo(dpy, res.get(), res->crtcs[i]));
        if (!other || other->mode == 0) continue;
        width = std::max(width, other->x + int(other->width));
        height = std::max(height, other->y + int(other->height));
    }
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    if (XRRGetScreenSizeRange(dpy, root, &minWidth, &minHeight, &maxWidth, &maxHeight) &&
        (width < minWidth || height < minHeight || width > maxWidth || height > maxHeight))
        return false;

    const int screen = DefaultScreen(dpy);
    const int oldWidth = DisplayWidth(dpy, screen), oldHeight = DisplayHeight(dpy, screen);
    bool ok = true;
    XGrabServer(dpy);
    if (width != oldWidth || height != oldHeight) {
        // The CRTC goes dark while the screen changes size under it.
        ok = XRRSetCrtcConfig(dpy, res.get(), info->crtc, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0) ==
             RRSetConfigSuccess;
        if (ok) {
            // The screen keeps its dots per inch.
            const int mmWidth = oldWidth > 0 ? DisplayWidthMM(dpy, screen) * width / oldWidth : 0;
            const int mmHeight = oldHeight > 0 ? DisplayHeightMM(dpy, screen) * height / oldHeight : 0;
            XRRSetScreenSize(dpy, root, width, height, std::max(mmWidth, 1), std::max(mmHeight, 1));
        }
    }
    if (ok)
        ok = XRRSetCrtcConfig(dpy, res.get(), info->crtc, CurrentTime, crtc->x, crtc->y, id, crtc->rotation,
                              crtc->outputs, crtc->noutput) == RRSetConfigSuccess;
    if (!ok && crtc->mode != 0) {
        // Back to what the output showed.
        XRRSetScreenSize(dpy, root, oldWidth, oldHeight, DisplayWidthMM(dpy, screen), DisplayHeightMM(dpy, screen));
        XRRSetCrtcConfig(dpy, res.get(), info->crtc, CurrentTime, crtc->x, crtc->y, crtc->mode, crtc->rotation,
                         crtc->outputs, crtc->noutput);
    }
    XUngrabServer(dpy);
    XSync(dpy, False);
    return ok && !errors.Failed();
}

} // namespace ui::x11modes
