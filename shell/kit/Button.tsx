import type { ButtonHTMLAttributes } from "react";
import type { IconType } from "./icons";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "danger-ghost";

export type ButtonProps = ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: ButtonVariant;
  icon?: IconType;
};

// The kit gives no type: callers say "submit" or "button", so a Button without one submits its form.
export function Button({ variant = "primary", icon: Icon, children, ...props }: ButtonProps) {
  return (
    <button className={"button " + variant} {...props}>
      {Icon ? <Icon size={17} aria-hidden="true" /> : null}
      {children}
    </button>
  );
}
