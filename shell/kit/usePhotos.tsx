import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invokeHost } from "./bridge";

// Lists carry whether a row has a photo, not the photo: the pictures come through their own
// command, only for the rows that come into view, and stay cached while the screen is shown.
export type PhotoCache = {
  // The photo's data URL, "" when the record has none, undefined while not loaded.
  photoOf: (id: number) => string | undefined;
  // Asks for a photo; the requests of one moment go out together.
  want: (id: number) => void;
  // One photo now (a form that opens on a record).
  load: (id: number) => Promise<string>;
  // Changes when the cache is emptied, so that the rows in view ask again.
  generation: number;
};

type PhotoRow = { id: number; photo_data: string };

// The most ids one request carries.
const batchSize = 100;

// `refreshKey` empties the cache: after any write, the photos shown are read again.
export function usePhotos(command: string, refreshKey: unknown): PhotoCache {
  const cache = useRef(new Map<number, string>());
  const asked = useRef(new Set<number>());
  const pending = useRef(new Set<number>());
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [generation, setGeneration] = useState(0);
  const [, setLoaded] = useState(0);
  const current = useRef(generation);
  current.current = generation;

  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    cache.current = new Map();
    asked.current = new Set();
    pending.current = new Set();
    setGeneration((value) => value + 1);
  }, [refreshKey]);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const store = useCallback((ids: number[], rows: PhotoRow[]) => {
    const found = new Map(rows.map((row) => [row.id, row.photo_data ?? ""]));
    for (const id of ids) cache.current.set(id, found.get(id) ?? "");
  }, []);

  const flush = useCallback(async () => {
    timer.current = null;
    const ids = [...pending.current];
    pending.current = new Set();
    const startedIn = current.current;
    for (let start = 0; start < ids.length; start += batchSize) {
      const batch = ids.slice(start, start + batchSize);
      try {
        const rows = await invokeHost<PhotoRow[]>(command, { ids: batch });
        if (startedIn !== current.current) return;
        store(batch, Array.isArray(rows) ? rows : []);
      } catch {
        // A failed read shows the placeholder; the next emptying of the cache asks again.
        if (startedIn !== current.current) return;
      }
      setLoaded((value) => value + 1);
    }
  }, [command, store]);

  const want = useCallback(
    (id: number) => {
      if (asked.current.has(id)) return;
      asked.current.add(id);
      pending.current.add(id);
      if (!timer.current) timer.current = setTimeout(() => void flush(), 0);
    },
    [flush],
  );

  const load = useCallback(
    async (id: number) => {
      const known = cache.current.get(id);
      if (known !== undefined) return known;
      const rows = await invokeHost<PhotoRow[]>(command, { ids: [id] });
      store([id], Array.isArray(rows) ? rows : []);
      return cache.current.get(id) ?? "";
    },
    [command, store],
  );

  const photoOf = useCallback((id: number) => cache.current.get(id), []);
  return useMemo(() => ({ photoOf, want, load, generation }), [photoOf, want, load, generation]);
}

export type LazyPhotoProps = {
  photos: PhotoCache;
  id: number;
  // Whether the record has a photo (rows without one never ask).
  hasPhoto: boolean | number | null | undefined;
  // A photo the row already carries, shown as it is.
  inline?: string | null;
  alt: string;
  className: string;
  placeholder: ReactNode;
};

// The photo frame of one row: it asks for its photo once it comes into view (at once where the
// browser cannot tell).
export function LazyPhoto({ photos, id, hasPhoto, inline, alt, className, placeholder }: LazyPhotoProps) {
  const frame = useRef<HTMLDivElement>(null);
  const src = inline || photos.photoOf(id);
  const needed = !inline && Boolean(hasPhoto) && src === undefined;
  const { want, generation } = photos;

  useEffect(() => {
    if (!needed) return;
    const element = frame.current;
    if (!element || typeof IntersectionObserver === "undefined") {
      want(id);
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          observer.disconnect();
          want(id);
        }
      },
      { rootMargin: "300px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [needed, id, want, generation]);

  // A frame that comes to show another record gets a new picture, never the previous one's
  // while the new one decodes.
  return (
    <div ref={frame} className={className}>
      {src ? <img key={id} src={src} alt={alt} /> : placeholder}
    </div>
  );
}
