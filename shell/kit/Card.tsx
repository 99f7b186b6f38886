import type { ReactNode } from "react";

export type CardProps = {
  title?: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
  className?: string;
  children?: ReactNode;
};

// A white panel; its header shows only when there is a title or actions.
export function Card({ title, subtitle, actions, className = "", children }: CardProps) {
  const hasHeader = Boolean(title) || Boolean(actions);
  return (
    <section className={"card " + className}>
      {hasHeader ? (
        <div className="card-header">
          <div>
            {title ? <h2>{title}</h2> : null}
            {subtitle ? <p>{subtitle}</p> : null}
          </div>
          {actions ? <div className="card-actions">{actions}</div> : null}
        </div>
      ) : null}
      {children}
    </section>
  );
}
