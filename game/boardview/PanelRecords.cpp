#include "game/boardview/PanelRecords.h"

ThemeChart DefaultThemeChart() {
    ThemeChart t{};
    t.shapeShadow = 1;
    t.textShadow = 60;
    t.plotOpacity = 70;
    t.pictureStrength = 30;
    t.texture = 20;
    t.pictureKey = 0x1000000;
    t.outerFrame = 1;
    t.innerFrame = 1;
    t.blackColor = 0x303030;
    t.whiteColor = 0xE0E0E0;
    t.textColor = 0xF0F0F0;
    t.tickColor = 0xC0C0C0;
    t.lineColor = 0x40C0FF;
    t.plotColor = 0x406040;
    t.backColor = 0x305030;
    t.axisColor = 0x80A080;
    return t;
}

ThemePanel DefaultThemePanel() {
    ThemePanel t{};
    t.textShadow = 60;
    t.textureOpacity = 30;
    t.noise = 20;
    t.textureKey = 0x1000000;
    t.bevelOn = 1;
    t.labelColor = 0xF0F0F0;
    t.editTextColor = 0x000000;
    t.editBackColor = 0xFFFFFF;
    t.boxColor1 = 0x40FFFF;
    t.boxColor2 = 0xFFFFFF;
    t.listTextColor = 0x000000;
    t.listBackColor = 0xF0F8F0;
    t.backColor = 0x305030;
    return t;
}
