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
  framesAsked = new Map();
  releaseFrames();
};

export const live = () => watches.filter((watch) => watch.live && watch.element);

// The frames the page asked for since the last report, by their number.
let framesAsked = new Map<number, FrameRequestCallback>();
let lastFrame = 0;
const realRequestFrame = window.requestAnimationFrame;
const realCancelFrame = window.cancelAnimationFrame;

function holdFrames() {
  window.requestAnimationFrame = (callback) => {
    framesAsked.set(++lastFrame, callback);
    return lastFrame;
  };
  window.cancelAnimationFrame = (frame) => {
    framesAsked.delete(frame);
  };
}

function releaseFrames() {
  window.requestAnimationFrame = realRequestFrame;
  window.cancelAnimationFrame = realCancelFrame;
}

// The element watched last is reported in view (or, with `false`, out of it), without the frame
// after the report: what the page asks for that frame waits for `nextFrame`.
export function reportEnd(inView = true) {
  const watch = live().at(-1);
  if (!watch) throw new Error("nothing is watched");
  const entry = { isIntersecting: inView, target: watch.element } as IntersectionObserverEntry;
  holdFrames();
  act(() => watch.callback([entry], {} as IntersectionObserver));
}

// The frame after the reports comes: what they asked for and did not take back runs.
export function nextFrame() {
  const callbacks = [...framesAsked.values()];
  framesAsked = new Map();
  releaseFrames();
  act(() => callbacks.forEach((callback) => callback(performance.now())));
}

// The element watched last comes into view (or, with `false`, is reported out of it), and the
// frame after the report comes.
export function endComesIntoView(inView = true) {
  reportEnd(inView);
  nextFrame();
}
