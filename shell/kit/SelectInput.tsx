import { ChevronDown } from "lucide-react";
import { forwardRef, type SelectHTMLAttributes } from "react";

export type SelectInputProps = SelectHTMLAttributes<HTMLSelectElement>;

// The native select with the kit's own arrow in place of the platform's.
export const SelectInput = forwardRef<HTMLSelectElement, SelectInputProps>(function SelectInput(
  { children, ...props },
  ref,
) {
  return (
    <div className="select-wrap">
      <select ref={ref} {...props}>
        {children}
      </select>
      <ChevronDown size={16} aria-hidden="true" />
    </div>
  );
});
