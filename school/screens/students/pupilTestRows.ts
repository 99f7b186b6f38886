// The pupils the students screens' page tests list: Rakoto Hery of 6e A unless said otherwise.
import type { EnrolledStudent } from "./studentRows";

export function pupil(changes: Partial<EnrolledStudent>): EnrolledStudent {
  return {
    id: 1,
    registration_number: "M-1",
    last_name: "Rakoto",
    first_name: "Hery",
    gender: "",
    birth_date: "",
    birth_place: "",
    address: "",
    guardian_name: "",
    guardian_phone: "",
    photo_data: "",
    enrollment_id: 100,
    enrollment_date: "2025-09-02",
    status: "active",
    class_id: 21,
    class_name: "6e A",
    ...changes,
  };
}
