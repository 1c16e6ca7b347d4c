// SPDX-License-Identifier: GPL-3.0-or-later
// Fontconfig's set-up, done on a second thread while Qt connects to the display.
#include "app/font_warmup.h"

#include <fontconfig/fontconfig.h>

FontConfigWarmUp::FontConfigWarmUp()
    : m_thread([] { FcInit(); })
{
}

FontConfigWarmUp::~FontConfigWarmUp() { Join(); }

void FontConfigWarmUp::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
