// A control's change handler that also hands the plain new value to `onValue`.
export function valueChange<E extends { target: { value: string } }>(
  onChange: ((event: E) => void) | undefined,
  onValue: ((value: string) => void) | undefined,
): (event: E) => void {
  return (event) => {
    onChange?.(event);
    onValue?.(event.target.value);
  };
}
