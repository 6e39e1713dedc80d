// How often the progress screen is redrawn while a long operation reports.
#include <gtest/gtest.h>
#include "engine/render/render.h"

TEST(progressscreen, redrawsatmostthirtytimesasecond)
{
    int last = noprogressyet, drawn = 0;
    // a report every millisecond for two seconds
    for(int now = 1000; now < 3000; now++) if(progressredrawdue(now, last)) drawn++;
    EXPECT_EQ(drawn, (2000 + progressinterval - 1) / progressinterval);
    EXPECT_LE(drawn, 61);
    struct duecase
    {
        int last, now;
        bool due;
    } cases[] = {
        {noprogressyet, 0, true},   // the first report always shows
        {100, 100, false},
        {100, 100 + progressinterval - 1, false},
        {100, 100 + progressinterval, true},
        {100, 50, true},            // a clock that went back does not freeze the screen
    };
    for(const duecase &c : cases)
    {
        int l = c.last;
        EXPECT_EQ(progressredrawdue(c.now, l), c.due) << c.last << " " << c.now;
        EXPECT_EQ(l, c.due ? c.now : c.last);
    }
}
