/*
 * Keeps every point of the chart and the page shown. Appending jumps to the last page only while
 * following. Paging back or forward turns following on or off, depending on whether the page
 * reached is the last one.
 */
#include "ui/service/chartpages.h"

#include <algorithm>

int ChartPages::pageCount() const
{
    const int n = static_cast<int>(points_.size());
    // Rounds up, with at least one page: 0 points give 1 page, 7000 give 1, and 7001 give 2.
    return std::max(1, (n + kPointsPerPage - 1) / kPointsPerPage);
}

int ChartPages::end() const
{
    return std::min(static_cast<int>(points_.size()), first() + kPointsPerPage);
}

ChartPages::Effect ChartPages::append(const Sample &s)
{
    points_.push_back(s);
    // Example: the 7001st point opens a second page. While following, page 0 jumps to page 1 and
    // the whole view must be redrawn.
    if (page_ < lastPage() && chartfollow) {
        page_ = lastPage();
        return Effect::PageChanged;
    }
    const int index = static_cast<int>(points_.size()) - 1;
    return index >= first() && index < end() ? Effect::AppendedToShown : Effect::None;
}

void ChartPages::clear()
{
    points_.clear();
    page_ = 0;
}

void ChartPages::previous()
{
    if (page_ > 0)
        --page_;
    chartfollow = page_ == lastPage();
}

void ChartPages::next()
{
    if (page_ < lastPage())
        ++page_;
    chartfollow = page_ == lastPage();
}

void ChartPages::toCurrent()
{
    chartfollow = true;
    page_ = lastPage();
}
