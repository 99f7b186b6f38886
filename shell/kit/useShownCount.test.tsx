import { render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeObserver, endComesIntoView, live, nextFrame, reportEnd, watchesGone } from "./observerTestSupport";
import { MoreOnScroll, blocksFillingView, useShownCount } from "./useShownCount";

// Each count a drawing of the cards was given.
let drawings: number[] = [];
function Cards({ total, resetKey, step = 3 }: { total: number; resetKey: string; step?: number }) {
  const shown = useShownCount(total, resetKey, step);
  drawings.push(shown.count);
  return (
    <>
      <ul>
        {Array.from({ length: shown.count }, (_, index) => (
          <li key={index}>carte {index}</li>
        ))}
      </ul>
      <MoreOnScroll {...shown} />
    </>
  );
}
const drawn = () => screen.queryAllByRole("listitem").length;

describe("useShownCount", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("draws every item where the browser cannot tell what is in view", () => {
    vi.stubGlobal("IntersectionObserver", undefined);
    const { container } = render(<Cards total={8} resetKey="a" />);
    expect(drawn()).toBe(8);
    expect(container.querySelector(".more-on-scroll")).toBeNull();
  });

  describe("with an observer", () => {
    beforeEach(() => {
      watchesGone();
      vi.stubGlobal("IntersectionObserver", FakeObserver);
    });

    it("draws one step, then one more each time the end comes into view, up to the total", () => {
      const { container } = render(<Cards total={8} resetKey="a" />);
      expect(drawn()).toBe(3);
      endComesIntoView(false);
      expect(drawn()).toBe(3);
      endComesIntoView();
      expect(drawn()).toBe(6);
      endComesIntoView();
      expect(drawn()).toBe(8);
      expect(container.querySelector(".more-on-scroll")).toBeNull();
      expect(live()).toHaveLength(0);
    });

    it("starts again from the first step for a new key, and keeps the count for new rows under the same key", () => {
      const { rerender } = render(<Cards total={8} resetKey="a" />);
      endComesIntoView();
      expect(drawn()).toBe(6);
      rerender(<Cards total={9} resetKey="a" />);
      expect(drawn()).toBe(6);
      drawings = [];
      rerender(<Cards total={9} resetKey="b" />);
      expect(drawn()).toBe(3);
      // Not even one drawing of the six cards of the old key.
      expect(drawings).not.toContain(6);
      expect(drawings.length).toBeGreaterThan(0);
    });

    // The end is reported in view once the first step is laid out: the next step is drawn in the
    // frame after, so that the first one is painted without it; a new key before then draws none.
    it("draws the next step in the frame after the report, and not at all for a key typed before it", () => {
      const { rerender } = render(<Cards total={8} resetKey="a" />);
      reportEnd();
      expect(drawn()).toBe(3);
      nextFrame();
      expect(drawn()).toBe(6);

      rerender(<Cards total={8} resetKey="b" />);
      reportEnd();
      drawings = [];
      rerender(<Cards total={8} resetKey="c" />);
      nextFrame();
      expect(drawn()).toBe(3);
      expect(drawings).not.toContain(6);
    });

    it("keeps what is drawn when only the step changes, and counts on by the new step", () => {
      const { rerender } = render(<Cards total={20} resetKey="a" />);
      endComesIntoView();
      expect(drawn()).toBe(6);
      rerender(<Cards total={20} resetKey="a" step={2} />);
      expect(drawn()).toBe(6);
      endComesIntoView();
      expect(drawn()).toBe(8);
      rerender(<Cards total={20} resetKey="b" step={5} />);
      expect(drawn()).toBe(5);
    });

    it("tells the end near the view within the workspace that scrolls, else within the window", () => {
      const { unmount } = render(
        <main className="workspace" data-testid="workspace">
          <Cards total={8} resetKey="a" />
        </main>,
      );
      expect(live().at(-1)?.options).toEqual({ root: screen.getByTestId("workspace"), rootMargin: "600px" });
      unmount();
      render(<Cards total={8} resetKey="a" />);
      expect(live().at(-1)?.options).toEqual({ root: null, rootMargin: "600px" });
    });

    it("never draws more than there are items", () => {
      render(<Cards total={2} resetKey="a" />);
      expect(drawn()).toBe(2);
      expect(live()).toHaveLength(0);
    });
  });
});

describe("blocksFillingView", () => {
  // A view of 900 px, 100 px of header per block, lines of 68 px.
  it.each([
    ["blocks of a few lines: until one reaches past the view", [3, 4, 3, 5, 2, 4], 3],
    ["a first block taller than the view: that one", [30, 2, 2], 1],
    ["a first block just short of the view: the next one too", [11, 1, 1], 2],
    ["blocks that never fill the view: all of them", [1, 1], 2],
    ["blocks without lines count their headers", Array(12).fill(0), 9],
    ["no block: one step still", [], 1],
  ])("%s", (_, lines, expected) => {
    expect(blocksFillingView(lines as number[], 900, 100, 68)).toBe(expected);
  });
});
