import type { ReactNode } from "react";
import type { IconType } from "./icons";

export type StatTone = "green" | "blue" | "purple" | "cyan" | "red";

export type StatCardProps = {
  label: ReactNode;
  value: ReactNode;
  icon?: IconType;
  tone?: StatTone;
  detail?: ReactNode;
};

export function StatCard({ label, value, icon: Icon, tone = "green", detail }: StatCardProps) {
  return (
    <article className={"stat-card " + tone}>
      <div className="stat-icon">{Icon ? <Icon size={22} aria-hidden="true" /> : null}</div>
      <div>
        <span>{label}</span>
        <strong>{value}</strong>
        {detail ? <small>{detail}</small> : null}
      </div>
    </article>
  );
}
