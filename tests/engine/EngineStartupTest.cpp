#include "engine/EXAException.h"
#include "engine/TXAPlayer.h"

#include <gtest/gtest.h>

// Without the window's event loop there is nowhere to deliver events: the engine refuses to start.
TEST(EngineStartupTest, NoApplicationRaisesTheStartUpError) {
    try {
        TXAPlayer player;
        FAIL() << "the engine came up without an application";
    } catch (const EXAException& error) {
        EXPECT_STREQ(error.what(), "No se pudo crear la ventana oculta del reproductor");
    }
}
