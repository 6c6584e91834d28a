#pragma once
// The heat-up chart's data and page arithmetic, without widgets: every point
// of the run kept in a plain vector, pages of at most 7000 points, the page
// shown and the follow mode. The chart view draws only the shown page.
#include <QString>
#include <vector>

class ChartPages {
public:
    static constexpr int kPointsPerPage = 7000;

    struct Sample {
        double t[2]; // controllers 1 and 2; a value out of range is not drawn
        QString label;
    };
    // A temperature worth drawing: not the "no reading" -555, not absurd.
    static bool plottable(double t) { return t > 0 && t < 200; }

    // What an append did to the page shown.
    enum class Effect { None, AppendedToShown, PageChanged };
    Effect append(const Sample &s);
    void clear();

    int pageCount() const;
    int lastPage() const { return pageCount() - 1; }
    int page() const { return page_; }
    // Index range [first, end) of the page shown.
    int first() const { return page_ * kPointsPerPage; }
    int end() const;
    const std::vector<Sample> &points() const { return points_; }

    void previous();
    void next();
    void toCurrent();

    bool chartfollow = true; // keep showing the last page as points come
    bool chartclear = true;  // clear at the next feed (the first after start)

private:
    std::vector<Sample> points_;
    int page_ = 0;
};
