// The short memory of passwords that passed the full check: only the same password for the same stored hash,
// only for a while.
#include "RecentLogins.h"

#include <gtest/gtest.h>

TEST(RecentLogins, OnlyTheSamePasswordForTheSameHashWithinTheWindow) {
    RecentLogins recent;
    const QByteArray hash = "$argon2id$v=19$m=65536,t=2,p=1$uno";
    const qint64 t0 = 1000000;
    EXPECT_FALSE(recent.passed(1, hash, "clave", t0));
    recent.remember(1, hash, "clave", t0);
    const struct {
        qint64 member;
        QByteArray hash, password;
        qint64 at;
        bool passed;
    } cases[] = {
        {1, hash, "clave", t0, true},
        {1, hash, "clave", t0 + RecentLogins::kSeconds - 1, true},
        {1, hash, "clave", t0 + RecentLogins::kSeconds, false}, // run out
        {1, hash, "clave", t0 - 1, false},                       // a clock that went back
        {1, hash, "clave2", t0, false},
        {1, hash, "", t0, false},
        {1, hash + "x", "clave", t0, false}, // the password was changed since
        {1, hash.chopped(1), "eclave", t0, false},
        {2, hash, "clave", t0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recent.passed(c.member, c.hash, c.password, c.at), c.passed)
            << c.member << " " << c.hash.constData() << " " << c.password.constData() << " " << c.at - t0;
}

TEST(RecentLogins, AFullMemoryForgetsRatherThanGrows) {
    RecentLogins recent;
    for (qint64 id = 0; id < RecentLogins::kCapacity; ++id)
        recent.remember(id, "h", "p", 0);
    EXPECT_TRUE(recent.passed(0, "h", "p", 1));
    recent.remember(RecentLogins::kCapacity, "h", "p", 1); // full, nothing run out: starts over
    EXPECT_FALSE(recent.passed(0, "h", "p", 1));
    EXPECT_TRUE(recent.passed(RecentLogins::kCapacity, "h", "p", 1));
}
