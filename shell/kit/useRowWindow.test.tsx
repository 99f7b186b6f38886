import { act, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { rowWindow, useRowWindow, useRowsInView, type RowWindow } from "./useRowWindow";

const rowHeight = 50;
const numbers = (count: number) => Array.from({ length: count }, (_, i) => `ligne ${i}`);

describe("rowWindow", () => {
  it.each([
    // count, scrollTop, viewport → first, last
    ["few rows: all of them", 5, 0, 720, 0, 5],
    ["at the top: the view and twelve below", 1000, 0, 500, 0, 22],
    ["scrolled: twelve above and below the view", 1000, 5000, 500, 88, 122],
    ["at the bottom", 1000, 49500, 500, 978, 1000],
    ["rows starting below the view: none", 1000, -2000, 500, 0, 0],
    ["rows starting just below: the first ones", 1000, -600, 720, 0, 15],
    ["no rows", 0, 0, 720, 0, 0],
  ])("%s", (_, count, scrollTop, viewport, first, last) => {
    const window = rowWindow(count, rowHeight, scrollTop, viewport);
    expect(window).toEqual({ first, last, before: first * rowHeight, after: (count - last) * rowHeight });
  });
});

function WindowedRows({ rows, shown }: { rows: string[]; shown: RowWindow }) {
  return (
    <>
      {shown.before > 0 ? <tr className="row-spacer" style={{ height: shown.before }} /> : null}
      {rows.slice(shown.first, shown.last).map((row) => (
        <tr key={row} className="row">
          <td>{row}</td>
        </tr>
      ))}
      {shown.after > 0 ? <tr className="row-spacer" style={{ height: shown.after }} /> : null}
    </>
  );
}

function OwnArea({ rows, areaHeight }: { rows: string[]; areaHeight?: number }) {
  const shown = useRowWindow(rows.length, rowHeight, rows, areaHeight);
  return (
    <div ref={shown.ref} data-testid="area" onScroll={shown.onScroll}>
      <table>
        <tbody>
          <WindowedRows rows={rows} shown={shown} />
        </tbody>
      </table>
    </div>
  );
}

function Searchable({ all }: { all: string[] }) {
  const [search, setSearch] = useState("");
  return (
    <>
      <input aria-label="search" value={search} onChange={(event) => setSearch(event.target.value)} />
      <OwnArea rows={all.filter((row) => row.includes(search))} />
    </>
  );
}

const drawn = () => [...document.querySelectorAll("tr.row")].map((row) => row.textContent);
const spacers = () => [...document.querySelectorAll<HTMLElement>("tr.row-spacer")].map((row) => row.style.height);

describe("useRowWindow", () => {
  it("draws the rows in view and four below, spacers for the rest, and later rows with twelve around once scrolled", () => {
    const { getByTestId } = render(<OwnArea rows={numbers(3000)} />);
    // The assumed 720 pixels of view: 15 rows, and four below until the area scrolls.
    expect(drawn()).toEqual(numbers(19));
    expect(spacers()).toEqual([`${(3000 - 19) * rowHeight}px`]);

    const area = getByTestId("area");
    area.scrollTop = 1000 * rowHeight;
    fireEvent.scroll(area);
    expect(drawn()[0]).toBe("ligne 988");
    expect(drawn().at(-1)).toBe("ligne 1026");
    expect(spacers()).toEqual([`${988 * rowHeight}px`, `${(3000 - 1027) * rowHeight}px`]);
  });

  it("goes back to the top when a search keeps other rows", () => {
    const { getByTestId, getByLabelText } = render(<Searchable all={numbers(3000)} />);
    const area = getByTestId("area");
    area.scrollTop = 2000 * rowHeight;
    fireEvent.scroll(area);
    expect(drawn()[0]).toBe("ligne 1988");

    fireEvent.change(getByLabelText("search"), { target: { value: "ligne 1" } });
    expect(area.scrollTop).toBe(0);
    expect(drawn().slice(0, 3)).toEqual(["ligne 1", "ligne 10", "ligne 11"]);
    // Drawn anew: four rows below the view again, until the area scrolls.
    expect(drawn()).toHaveLength(19);
    expect(spacers()).toHaveLength(1);
  });
});

// A ResizeObserver of the test's own: `resized()` tells every observer that its element changed.
function observedSizes() {
  const observers: (() => void)[] = [];
  class TestResizeObserver {
    constructor(private readonly callback: () => void) {}
    observe() {
      observers.push(this.callback);
    }
    disconnect() {}
  }
  vi.stubGlobal("ResizeObserver", TestResizeObserver);
  return { resized: () => act(() => observers.forEach((callback) => callback())) };
}

describe("useRowWindow, once the area is laid out", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    // area height → rows drawn at the top
    ["a smaller area keeps the rows of the assumed view", 300, 19],
    ["a taller area draws the rows of its own height", 1200, 28],
  ])("%s", (_, height, rows) => {
    const sizes = observedSizes();
    const { getByTestId } = render(<OwnArea rows={numbers(3000)} />);
    expect(drawn()).toEqual(numbers(19));
    Object.defineProperty(getByTestId("area"), "clientHeight", { configurable: true, value: height });
    sizes.resized();
    expect(drawn()).toEqual(numbers(rows));
  });
});

function PageBlock({ rows }: { rows: string[] }) {
  const shown = useRowsInView<HTMLTableSectionElement>(rows.length, rowHeight);
  return (
    <table>
      <tbody ref={shown.ref} data-testid="block">
        <WindowedRows rows={rows} shown={shown} />
      </tbody>
    </table>
  );
}

// Puts the block's top at `top` pixels from the top of the window.
const placeBlock = (block: HTMLElement, top: number) => {
  block.getBoundingClientRect = () => ({ top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) });
};

describe("useRowsInView", () => {
  it("follows the page's scroll: the rows that come into view are drawn", () => {
    const { getByTestId } = render(<PageBlock rows={numbers(500)} />);
    const viewRows = Math.ceil(window.innerHeight / rowHeight);
    // Until the page scrolls, four rows below the view; from then on, twelve around it.
    expect(drawn()).toEqual(numbers(viewRows + 4));

    const block = getByTestId("block");
    placeBlock(block, -300 * rowHeight);
    act(() => {
      block.dispatchEvent(new Event("scroll"));
    });
    expect(drawn()[0]).toBe("ligne 288");
    expect(drawn()).toHaveLength(12 + viewRows + 12);
    expect(spacers()).toEqual([`${288 * rowHeight}px`, `${(500 - 300 - viewRows - 12) * rowHeight}px`]);

    // A block far below the view draws nothing but its height.
    placeBlock(block, 10 * window.innerHeight);
    act(() => {
      block.dispatchEvent(new Event("scroll"));
    });
    expect(drawn()).toEqual([]);
    expect(spacers()).toEqual([`${500 * rowHeight}px`]);
  });

  it("measures again when drawn with other rows, without waiting for a scroll", () => {
    const { getByTestId, rerender } = render(<PageBlock rows={numbers(500)} />);
    placeBlock(getByTestId("block"), 10 * window.innerHeight);
    rerender(<PageBlock rows={numbers(400)} />);
    expect(drawn()).toEqual([]);
    placeBlock(getByTestId("block"), 0);
    rerender(<PageBlock rows={numbers(300)} />);
    expect(drawn()[0]).toBe("ligne 0");
    expect(spacers()).toHaveLength(1);
  });
});

// A folder opened by a search lays its block out where it lies: the rows it shows come in the
// drawing that brings the block, not in a second one after its measure.
describe("useRowsInView, a block drawn anew", () => {
  afterEach(() => vi.restoreAllMocks());

  function CountedBlock({ rows, drawings }: { rows: string[]; drawings: number[] }) {
    const shown = useRowsInView<HTMLTableSectionElement>(rows.length, rowHeight);
    drawings.push(shown.last - shown.first);
    return (
      <table>
        <tbody ref={shown.ref}>
          <WindowedRows rows={rows} shown={shown} />
        </tbody>
      </table>
    );
  }

  const viewRows = () => Math.ceil(window.innerHeight / rowHeight);
  it.each([
    ["at the top of the view: its rows in view and four below, in every drawing", () => 0, () => viewRows() + 4],
    ["halfway down the view: the same rows, in every drawing", () => window.innerHeight / 2, () => viewRows() + 4],
    ["wholly below the view: drawn again without its rows", () => 10 * window.innerHeight, () => 0],
  ])("%s", (_, top, kept) => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(
      () => ({ top: top(), bottom: top(), left: 0, right: 0, width: 0, height: 0, x: 0, y: top(), toJSON: () => ({}) }),
    );
    const drawings: number[] = [];
    render(<CountedBlock rows={numbers(500)} drawings={drawings} />);
    expect(drawings[0]).toBe(viewRows() + 4);
    expect(drawings.at(-1)).toBe(kept());
    if (kept() > 0) expect(new Set(drawings)).toEqual(new Set([kept()]));
    expect(drawn()).toHaveLength(kept());
  });
});

describe("useRowsInView, several blocks", () => {
  it("measures every block at one scroll of the page, and the others still after one is gone", () => {
    function Blocks({ count }: { count: number }) {
      return (
        <>
          {Array.from({ length: count }, (_, index) => (
            <PageBlock key={index} rows={numbers(500).map((row) => `${index}:${row}`)} />
          ))}
        </>
      );
    }
    const { getAllByTestId, rerender } = render(<Blocks count={3} />);
    const viewRows = Math.ceil(window.innerHeight / rowHeight);
    const firstLines = () => getAllByTestId("block").map((block) => block.querySelector("tr.row")?.textContent ?? null);
    expect(firstLines()).toEqual(["0:ligne 0", "1:ligne 0", "2:ligne 0"]);

    const [a, b, c] = getAllByTestId("block");
    placeBlock(a, -100 * rowHeight);
    placeBlock(b, -200 * rowHeight);
    placeBlock(c, 10 * window.innerHeight);
    act(() => {
      document.dispatchEvent(new Event("scroll"));
    });
    expect(firstLines()).toEqual(["0:ligne 88", "1:ligne 188", null]);

    rerender(<Blocks count={1} />);
    placeBlock(a, -300 * rowHeight);
    act(() => {
      window.dispatchEvent(new Event("resize"));
    });
    expect(firstLines()).toEqual(["0:ligne 288"]);
    expect(drawn()).toHaveLength(12 + viewRows + 12);
  });
});

// A search that keeps fewer rows while the same rows stay in view: the spacer after them stands for
// the rows that remain, not for the rows of the longer list.
describe("a search that narrows a list", () => {
  it("shrinks the spacer of a table with its own scroll", () => {
    const { getByLabelText } = render(<Searchable all={numbers(3000)} />);
    expect(spacers()).toEqual([`${(3000 - 19) * rowHeight}px`]);
    fireEvent.change(getByLabelText("search"), { target: { value: "ligne 2" } });
    expect(drawn()).toHaveLength(19);
    expect(spacers()).toEqual([`${(1111 - 19) * rowHeight}px`]);
  });

  it.each([
    ["a block at the top of the view, its first rows drawn", 0],
    ["a block far below the view, nothing drawn", 10_000],
  ])("shrinks the spacer of %s", (_, top) => {
    const { getByTestId, rerender } = render(<PageBlock rows={numbers(500)} />);
    placeBlock(getByTestId("block"), top);
    rerender(<PageBlock rows={numbers(480)} />);
    const drawnRows = drawn().length;
    rerender(<PageBlock rows={numbers(60)} />);
    expect(drawn()).toHaveLength(drawnRows);
    expect(spacers()).toEqual([`${(60 - drawnRows) * rowHeight}px`]);
  });
});

describe("useRowWindow, an area whose height is known from its style", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("draws the rows of that height and four below, and keeps them once the area is laid out", () => {
    const sizes = observedSizes();
    const { getByTestId } = render(<OwnArea rows={numbers(3000)} areaHeight={400} />);
    expect(drawn()).toEqual(numbers(12));
    Object.defineProperty(getByTestId("area"), "clientHeight", { configurable: true, value: 380 });
    sizes.resized();
    expect(drawn()).toEqual(numbers(12));

    const area = getByTestId("area");
    area.scrollTop = 1000 * rowHeight;
    fireEvent.scroll(area);
    expect(drawn()[0]).toBe("ligne 988");
    expect(drawn().at(-1)).toBe("ligne 1019");
  });
});
