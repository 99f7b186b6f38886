import { LoaderCircle } from "lucide-react";

export function Loading() {
  return (
    <div className="loading">
      <LoaderCircle className="spin" aria-hidden="true" />
      <span>Chargement…</span>
    </div>
  );
}
