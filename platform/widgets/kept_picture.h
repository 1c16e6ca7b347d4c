// SPDX-License-Identifier: GPL-3.0-or-later
// What the widgets that keep pictures of their drawing share: when a picture may stand for the
// drawing, and how one is copied onto the screen.
#pragma once

class QImage;
class QPainter;
class QRegion;
class QWidget;

// Whether w or a parent of it has a graphics effect (the greyed look of a board that does not
// answer): the effect works on what such a widget draws over a clear background, which a kept
// picture, background and all, is not.
bool UnderEffect(const QWidget* w);

// Copies the parts of picture (drawn at its device pixel ratio) that lie in region, in widget
// coordinates.
void DrawPicture(QPainter& p, const QRegion& region, const QImage& picture);
