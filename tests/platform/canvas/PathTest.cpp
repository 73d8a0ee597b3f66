// Paths from point and verb arrays (what the drawing document stores), the builder's contour rules
// and shared storage between copies.
#include "platform/canvas/Path.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gfx;

TEST(PathTest, MakeAcceptsWellFormedVerbListsAndRefusesTheRest)
{
    struct Case
    {
        const char* name;
        // Raw verb codes: 0 move, 1 line, 2 quad, 3 conic, 4 cubic, 5 close. A move or line uses
        // one point, a quad two, a cubic three and a close none.
        std::vector<std::uint8_t> verbs;
        int pointCount;
        int expectedVerbs; // 0: refused (empty path)
        int expectedPoints;
    };
    // The quad and cubic row needs 1 + 2 + 3 + 0 = 6 points. A surplus point is dropped, but a
    // missing one refuses the whole list. In the last row the line after the close gets no added
    // move, unlike in the builder.
    const Case cases[] = {
        {"move and line with one point", {0, 1}, 1, 0, 0},
        {"move, line, close with a surplus point", {0, 1, 5}, 3, 3, 2},
        {"quad and cubic", {0, 2, 4, 5}, 6, 4, 6},
        {"cubic short of a point", {0, 4}, 3, 0, 0},
        {"line before any move", {1, 0}, 2, 0, 0},
        {"close before any move", {5}, 0, 0, 0},
        {"conic (no weights)", {0, 3}, 3, 0, 0},
        {"unknown code", {0, 6}, 2, 0, 0},
        {"no verbs", {}, 4, 0, 0},
        {"line after close continues from the contour", {0, 1, 5, 1}, 3, 4, 3},
    };
    // Eight points are more than the largest pointCount in the table, so a row that is short of
    // points is short only by its stated count.
    std::vector<Point> points;
    for (int i = 0; i < 8; ++i)
        points.push_back({float(i), float(2 * i)});
    for (const Case& c : cases)
    {
        const Path path = Path::make(points.data(), c.pointCount, c.verbs.data(), int(c.verbs.size()));
        EXPECT_EQ(path.countVerbs(), c.expectedVerbs) << c.name;
        EXPECT_EQ(path.countPoints(), c.expectedPoints) << c.name;
        EXPECT_EQ(path.getFillType(), FillType::winding) << c.name;
    }
    const std::uint8_t verbs[] = {0, 1};
    // The verbs are valid and the count is enough, which leaves the null array as the only reason
    // to refuse.
    EXPECT_TRUE(Path::make(nullptr, 2, verbs, 2).isEmpty());
}

TEST(PathTest, BuilderStartsANewContourAtTheClosedContoursFirstPoint)
{
    Path path;
    // The line after the close makes the builder insert a move to (1, 2). The stored points become
    // (1, 2), (5, 2), (1, 2), (3, 9), hence index 2 for the inserted one.
    path.moveTo(1, 2).lineTo(5, 2).close().lineTo(3, 9);
    ASSERT_EQ(path.countVerbs(), 5);
    EXPECT_EQ(path.verbs()[3], PathVerb::move);
    EXPECT_EQ(path.points()[2], (Point{1, 2}));
    EXPECT_EQ(path.getBounds(), Rect::makeLTRB(1, 2, 5, 9));

    Path fromNothing;
    fromNothing.lineTo(4, 4); // a segment without a move starts at the origin
    EXPECT_EQ(fromNothing.verbs()[0], PathVerb::move);
    EXPECT_EQ(fromNothing.points()[0], (Point{0, 0}));
}

TEST(PathTest, CopiesShareTheirDataUntilOneChanges)
{
    Path a;
    a.addRect(Rect::makeLTRB(0, 0, 4, 4));
    Path b = a;
    EXPECT_TRUE(a.sharesDataWith(b));
    // The first change gives b its own data, so the checks on a below still see the plain
    // rectangle.
    b.lineTo(9, 9);
    EXPECT_FALSE(a.sharesDataWith(b));
    EXPECT_EQ(a.countVerbs(), 5);
    EXPECT_EQ(a.getBounds(), Rect::makeLTRB(0, 0, 4, 4));
    EXPECT_EQ(b.getBounds(), Rect::makeLTRB(0, 0, 9, 9));

    // Maps x to 2x + 1 and y to 3y - 1, so (0, 0) goes to (1, -1) and (4, 4) to (9, 11).
    const Path moved = a.makeTransform(Matrix::makeAll(2, 0, 1, 0, 3, -1));
    EXPECT_EQ(moved.getBounds(), Rect::makeLTRB(1, -1, 9, 11));
    EXPECT_FALSE(Path().moveTo(0, NAN).isFinite());
}

TEST(PathTest, ResetEmptiesThePathAndLeavesACopyAlone)
{
    Path a;
    // The NaN makes the path non-finite, so a reset that kept old points or an old finite state
    // would show up in the checks.
    a.moveTo(0, NAN).lineTo(5, 5).close();
    const Path copy = a;
    a.reset(); // shared: the copy keeps its contour
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(copy.countVerbs(), 3);
    EXPECT_FALSE(copy.isFinite());

    // After the first reset a no longer shares with copy, so this second round resets data that
    // belongs to a alone.
    a.moveTo(0, NAN).lineTo(5, 5).close();
    a.reset(); // its own store, emptied in place: nothing of the old path shows
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.countPoints(), 0);
    EXPECT_EQ(a.getBounds(), Rect{});
    EXPECT_TRUE(a.isFinite());
    a.lineTo(3, 4); // a line first starts a contour at the origin, as on a new path
    EXPECT_EQ(a.countVerbs(), 2);
    EXPECT_EQ(a.getBounds(), Rect::makeLTRB(0, 0, 3, 4));
}

TEST(PathTest, AddPathAppendsTheOtherPathsContoursUnchanged)
{
    Path glyph;
    glyph.moveTo(0, 0).quadTo(5, -5, 10, 0).lineTo(10, 10).close(); // a closed contour
    glyph.moveTo(20, 0).cubicTo(21, 1, 22, 2, 23, 3);                // left open
    Path line;
    line.moveTo(-1, -1).lineTo(-2, -2);
    line.addPath(glyph);
    const std::vector<PathVerb> verbs(line.verbs(), line.verbs() + line.countVerbs());
    // The open contour of line is not closed, and no verb is inserted at the joint: the glyph
    // brings its own move.
    EXPECT_EQ(verbs, (std::vector<PathVerb>{PathVerb::move, PathVerb::line, PathVerb::move, PathVerb::quad,
                                            PathVerb::line, PathVerb::close, PathVerb::move, PathVerb::cubic}));
    const std::vector<Point> points(line.points(), line.points() + line.countPoints());
    EXPECT_EQ(points, (std::vector<Point>{{-1, -1}, {-2, -2}, {0, 0}, {5, -5}, {10, 0}, {10, 10}, {20, 0},
                                          {21, 1}, {22, 2}, {23, 3}}));
    // The top of -5 is the quad's control point, although the curve itself only reaches -2.5.
    // Bounds cover the stored points and not the exact outline.
    EXPECT_EQ(line.getBounds(), Rect::makeLTRB(-2, -5, 23, 10));
    EXPECT_FALSE(glyph.sharesDataWith(line));
}
