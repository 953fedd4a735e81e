#pragma once

class QWidget;

// Gives every control under root that has no accessible name one: its caption, or else the first line of
// its hint. Screen readers and test tools then tell the transport buttons, mutes and sliders apart.
void nameControlsForAccessibility(QWidget* root);
