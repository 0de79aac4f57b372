#include "shell/Placement.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace vex {

namespace {

// One axis: start s of a span of length n within [lo, lo + room).
int FitAxis(int s, int n, int lo, int room) {
  if (n >= room) return lo;
  return std::clamp(s, lo, lo + room - n);
}

int64_t Overlap(const TBounds& a, const TBounds& b) {
  const int64_t w =
      std::min<int64_t>(int64_t{a.Left} + a.Width, int64_t{b.Left} + b.Width) - std::max(a.Left, b.Left);
  const int64_t h =
      std::min<int64_t>(int64_t{a.Top} + a.Height, int64_t{b.Top} + b.Height) - std::max(a.Top, b.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a point to an area (0 inside).
int64_t Distance2(int64_t x, int64_t y, const TBounds& a) {
  const int64_t dx = x < a.Left                       ? a.Left - x
                     : x >= int64_t{a.Left} + a.Width ? x - (a.Left + a.Width - 1)
                                                      : 0;
  const int64_t dy = y < a.Top ? a.Top - y : y >= int64_t{a.Top} + a.Height ? y - (a.Top + a.Height - 1) : 0;
  return dx * dx + dy * dy;
}

}  // namespace

TBounds FitOnScreen(const TBounds& wanted, const TBounds& area) {
  TBounds r = wanted;
  r.Left = FitAxis(wanted.Left, wanted.Width, area.Left, area.Width);
  r.Top = FitAxis(wanted.Top, wanted.Height, area.Top, area.Height);
  return r;
}

int ScreenOf(const TBounds& w, const std::vector<TBounds>& areas) {
  int best = -1;
  int64_t bestOverlap = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    const int64_t o = Overlap(w, areas[i]);
    if (o > bestOverlap) {
      bestOverlap = o;
      best = static_cast<int>(i);
    }
  }
  if (best >= 0) return best;
  // nothing overlaps (an empty window, or one wholly off every screen): the nearest screen
  const int64_t cx = int64_t{w.Left} + w.Width / 2, cy = int64_t{w.Top} + w.Height / 2;
  int64_t bestDistance = INT64_MAX;
  for (size_t i = 0; i < areas.size(); ++i) {
    const int64_t d = Distance2(cx, cy, areas[i]);
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

TBounds PlaceOnScreen(const TBounds& wanted, const TBounds& anchor, const std::vector<TBounds>& areas) {
  const bool hasAnchor = anchor.Width > 0 && anchor.Height > 0;
  const int k = ScreenOf(hasAnchor ? anchor : wanted, areas);
  if (k < 0) return wanted;
  return FitOnScreen(wanted, areas[static_cast<size_t>(k)]);
}

TBounds PlaceOffControls(const TBounds& wanted, const TBounds& anchor, const std::vector<TBounds>& controls,
                         const std::vector<TBounds>& areas) {
  const bool hasAnchor = anchor.Width > 0 && anchor.Height > 0;
  const int k = ScreenOf(hasAnchor ? anchor : wanted, areas);
  if (k < 0) return wanted;
  const TBounds& area = areas[static_cast<size_t>(k)];
  const TBounds fit = FitOnScreen(wanted, area);
  // what a place costs, least first: controls covered, their area covered, main window covered,
  // distance from the place the rule gives
  auto cost = [&](const TBounds& b) {
    int64_t count = 0, covered = 0;
    for (const TBounds& c : controls) {
      const int64_t o = Overlap(b, c);
      count += o > 0;
      covered += o;
    }
    const int64_t dx = int64_t{b.Left} - fit.Left, dy = int64_t{b.Top} - fit.Top;
    return std::make_tuple(count, covered, hasAnchor ? Overlap(b, anchor) : 0, dx * dx + dy * dy);
  };
  if (std::get<0>(cost(fit)) == 0) return fit;
  // The best place has each edge at the screen's edge, at the place the rule gives, or beside the
  // main window or one of its controls: those are the only places tried.
  std::vector<TBounds> edges = controls;
  if (hasAnchor) edges.push_back(anchor);
  std::vector<int> xs = {fit.Left, area.Left, area.Left + area.Width - fit.Width};
  std::vector<int> ys = {fit.Top, area.Top, area.Top + area.Height - fit.Height};
  for (const TBounds& e : edges) {
    xs.push_back(e.Left - fit.Width);
    xs.push_back(e.Left + e.Width);
    ys.push_back(e.Top - fit.Height);
    ys.push_back(e.Top + e.Height);
  }
  TBounds best = fit;
  auto bestCost = cost(fit);
  for (int x : xs)
    for (int y : ys) {
      TBounds b = fit;
      b.Left = FitAxis(x, fit.Width, area.Left, area.Width);
      b.Top = FitAxis(y, fit.Height, area.Top, area.Height);
      const auto c = cost(b);
      if (c < bestCost) {
        bestCost = c;
        best = b;
      }
    }
  return best;
}

}  // namespace vex
