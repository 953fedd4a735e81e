#pragma once

class QWidget;

// Gives every control under root that has no accessible name one: the first line of its hint. A button with
// a caption keeps none of its own, so what screen readers say follows the caption as it changes ("Grabar",
// "Alto!"). Controls of one kind in one window that would share a name (the two decks' transport buttons)
// take the name of the panel or group box they sit in after it: "Reproducir (Player 1)".
void nameControlsForAccessibility(QWidget* root);
