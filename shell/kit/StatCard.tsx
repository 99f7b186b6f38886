import { useLayoutEffect, useRef, type ReactNode } from "react";
import type { IconType } from "./icons";

export type StatTone = "green" | "blue" | "purple" | "cyan" | "red";

export type StatCardProps = {
  label: ReactNode;
  value: ReactNode;
  icon?: IconType;
  tone?: StatTone;
  detail?: ReactNode;
};

// The value's sizes, largest first: a long amount ("-999.999.999.999 Ar") takes the first one at
// which it fits its column; when even the last is too wide, the unit goes to a second line. The
// digits are never cut.
export const statValueSizes = ["", "1.15rem", "1rem", "0.9rem", "0.8rem"];

export function fitStatValue(value: HTMLElement) {
  value.classList.remove("wrapped");
  for (const size of statValueSizes) {
    value.style.fontSize = size;
    if (value.scrollWidth <= value.clientWidth) return;
  }
  value.classList.add("wrapped");
}

// Fits the value again when it changes and when its column changes width (the window, a step).
function useFittedValue(value: ReactNode) {
  const ref = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    const element = ref.current;
    if (element) fitStatValue(element);
  }, [value]);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    let width = element.clientWidth;
    const observer = new ResizeObserver(() => {
      if (element.clientWidth === width) return;
      width = element.clientWidth;
      fitStatValue(element);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return ref;
}

export function StatCard({ label, value, icon: Icon, tone = "green", detail }: StatCardProps) {
  const valueRef = useFittedValue(value);
  return (
    <article className={"stat-card " + tone}>
      <div className="stat-icon">{Icon ? <Icon size={22} aria-hidden="true" /> : null}</div>
      <div>
        <span>{label}</span>
        <strong ref={valueRef}>{value}</strong>
        {detail ? <small>{detail}</small> : null}
      </div>
    </article>
  );
}
