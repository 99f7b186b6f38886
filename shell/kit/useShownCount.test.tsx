import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MoreOnScroll, useShownCount } from "./useShownCount";

// A stand-in for the browser's observer: the test says when the watched element comes into view.
type Watch = { callback: IntersectionObserverCallback; element: Element | null; live: boolean };
let watches: Watch[] = [];
class FakeObserver {
  private watch: Watch;
  constructor(callback: IntersectionObserverCallback) {
    this.watch = { callback, element: null, live: true };
    watches.push(this.watch);
  }
  observe(element: Element) {
    this.watch.element = element;
  }
  disconnect() {
    this.watch.live = false;
  }
}
const live = () => watches.filter((watch) => watch.live && watch.element);
function endComesIntoView(inView = true) {
  const watch = live().at(-1);
  if (!watch) throw new Error("nothing is watched");
  const entry = { isIntersecting: inView, target: watch.element } as IntersectionObserverEntry;
  act(() => watch.callback([entry], {} as IntersectionObserver));
}

// Each count a drawing of the cards was given.
let drawings: number[] = [];
function Cards({ total, resetKey }: { total: number; resetKey: string }) {
  const shown = useShownCount(total, resetKey, 3);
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
      watches = [];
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

    it("never draws more than there are items", () => {
      render(<Cards total={2} resetKey="a" />);
      expect(drawn()).toBe(2);
      expect(live()).toHaveLength(0);
    });
  });
});
