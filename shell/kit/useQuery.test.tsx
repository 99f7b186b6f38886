import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { invokeHost } from "./bridge";
import { useQuery } from "./useQuery";

vi.mock("./bridge", () => ({ invokeHost: vi.fn() }));
const host = vi.mocked(invokeHost);

type Pending = { args: unknown; resolve: (rows: unknown) => void; reject: (error: Error) => void };
let pending: Pending[] = [];

beforeEach(() => {
  pending = [];
  host.mockReset();
  host.mockImplementation(
    (_name: string, args?: unknown) =>
      new Promise<unknown>((resolve, reject) => pending.push({ args, resolve, reject })) as Promise<never>,
  );
});

type Props = { args: Record<string, unknown>; deps: unknown[]; enabled: boolean };

function setup(initial: Partial<Props> = {}) {
  return renderHook((props: Props) => useQuery("students.list", props.args, props.deps, props.enabled), {
    initialProps: { args: { yearId: 1 }, deps: [0], enabled: true, ...initial },
  });
}

describe("useQuery", () => {
  it("loads through the bridge command with its arguments", async () => {
    const { result } = setup();
    expect(result.current.loading).toBe(true);
    expect(host).toHaveBeenCalledWith("students.list", { yearId: 1 });
    await act(async () => pending[0].resolve([{ id: 7 }]));
    expect(result.current).toMatchObject({ rows: [{ id: 7 }], loading: false, error: null });
  });

  it("does not reload for new arguments with the same JSON, but does for other values and for a dependency", async () => {
    const { rerender } = setup();
    rerender({ args: { yearId: 1 }, deps: [0], enabled: true });
    rerender({ args: { yearId: 1 }, deps: [0], enabled: true });
    expect(host).toHaveBeenCalledTimes(1);
    rerender({ args: { yearId: 2 }, deps: [0], enabled: true });
    expect(host).toHaveBeenCalledTimes(2);
    expect(host).toHaveBeenLastCalledWith("students.list", { yearId: 2 });
    rerender({ args: { yearId: 2 }, deps: [1], enabled: true });
    expect(host).toHaveBeenCalledTimes(3);
  });

  it("reads nothing while disabled and loads once enabled", async () => {
    const { result, rerender } = setup({ enabled: false });
    expect(result.current).toMatchObject({ rows: [], loading: false, error: null });
    expect(host).not.toHaveBeenCalled();
    rerender({ args: { yearId: 1 }, deps: [0], enabled: true });
    expect(host).toHaveBeenCalledTimes(1);
    expect(result.current.loading).toBe(true);
    await act(async () => pending[0].resolve([{ id: 1 }]));
    expect(result.current.rows).toEqual([{ id: 1 }]);
    rerender({ args: { yearId: 1 }, deps: [0], enabled: false });
    expect(result.current).toMatchObject({ rows: [], loading: false });
  });

  it("drops an older answer that arrives after a newer one", async () => {
    const { result, rerender } = setup();
    rerender({ args: { yearId: 2 }, deps: [0], enabled: true });
    await act(async () => pending[1].resolve([{ year: 2 }]));
    expect(result.current).toMatchObject({ rows: [{ year: 2 }], loading: false });
    await act(async () => pending[0].resolve([{ year: 1 }]));
    expect(result.current.rows).toEqual([{ year: 2 }]);
  });

  it("keeps loading until the newest load answers, and drops an older failure", async () => {
    const { result, rerender } = setup();
    rerender({ args: { yearId: 2 }, deps: [0], enabled: true });
    await act(async () => pending[0].reject(new Error("ancienne")));
    expect(result.current).toMatchObject({ loading: true, error: null });
    await act(async () => pending[1].resolve([]));
    expect(result.current).toMatchObject({ loading: false, error: null });
  });

  it("drops a load that answers after the query was disabled", async () => {
    const { result, rerender } = setup();
    rerender({ args: { yearId: 1 }, deps: [0], enabled: false });
    await act(async () => pending[0].resolve([{ id: 1 }]));
    expect(result.current).toMatchObject({ rows: [], loading: false });
  });

  it("keeps the previous rows when a load fails, and clears the error on the next success", async () => {
    const { result } = setup();
    await act(async () => pending[0].resolve([{ id: 1 }]));
    let reloading: Promise<void> = Promise.resolve();
    act(() => {
      reloading = result.current.reload();
    });
    expect(host).toHaveBeenCalledTimes(2);
    await act(async () => {
      pending[1].reject(new Error("Base verrouillée"));
      await reloading;
    });
    expect(result.current.rows).toEqual([{ id: 1 }]);
    expect(result.current.error?.message).toBe("Base verrouillée");
    expect(result.current.loading).toBe(false);
    act(() => void result.current.reload());
    await act(async () => pending[2].resolve([{ id: 2 }]));
    expect(result.current).toMatchObject({ rows: [{ id: 2 }], error: null });
  });

  it("treats an answer that is not a list as a failure", async () => {
    const { result } = setup();
    await act(async () => pending[0].resolve({ id: 1 }));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.rows).toEqual([]);
    expect(result.current.error).toBeInstanceOf(Error);
  });
});
