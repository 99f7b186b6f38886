import type { ReactNode } from "react";

export type BadgeTone = "neutral" | "success" | "blue" | "purple";

export function Badge({ tone = "neutral", children }: { tone?: BadgeTone; children?: ReactNode }) {
  return <span className={"badge " + tone}>{children}</span>;
}
