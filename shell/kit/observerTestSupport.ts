import { act } from "@testing-library/react";

// A stand-in for the browser's intersection observer: the test says when the watched element
// comes into view.
type Watch = { callback: IntersectionObserverCallback; options: IntersectionObserverInit; element: Element | null; live: boolean };
let watches: Watch[] = [];

export class FakeObserver {
  private watch: Watch;
  constructor(callback: IntersectionObserverCallback, options: IntersectionObserverInit = {}) {
    this.watch = { callback, options, element: null, live: true };
    watches.push(this.watch);
  }
  observe(element: Element) {
    this.watch.element = element;
  }
  disconnect() {
    this.watch.live = false;
  }
}

export const watchesGone = () => {
  watches = [];
};

export const live = () => watches.filter((watch) => watch.live && watch.element);

// The element watched last comes into view (or, with `false`, is reported out of it).
export function endComesIntoView(inView = true) {
  const watch = live().at(-1);
  if (!watch) throw new Error("nothing is watched");
  const entry = { isIntersecting: inView, target: watch.element } as IntersectionObserverEntry;
  act(() => watch.callback([entry], {} as IntersectionObserver));
}
