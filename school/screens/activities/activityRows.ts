// The rows the activities screen receives and the grouping of its participants dialog.

export type ActivityRow = {
  id: number;
  academic_year_id: number;
  name: string;
  category: string | null;
  start_date: string | null;
  end_date: string | null;
  fee: number;
  description: string | null;
  participants: number;
};

export type YearEnrollment = {
  enrollment_id: number;
  class_id: number;
  registration_number: string;
  last_name: string;
  first_name: string | null;
  class_name: string;
};

export type ParticipantGroup = { className: string; pupils: YearEnrollment[] };

// The enrolments whose "matricule nom prénom classe" contains the trimmed, lowered search, grouped
// by class in the list's order (the list comes ordered by class, last name, first name).
export function participantGroups(enrollments: YearEnrollment[], search: string): ParticipantGroup[] {
  const wanted = search.trim().toLowerCase();
  const groups: ParticipantGroup[] = [];
  for (const pupil of enrollments) {
    const text = [pupil.registration_number, pupil.last_name, pupil.first_name ?? "", pupil.class_name]
      .join(" ")
      .toLowerCase();
    if (!text.includes(wanted)) continue;
    let group = groups.find((g) => g.className === pupil.class_name);
    if (!group) {
      group = { className: pupil.class_name, pupils: [] };
      groups.push(group);
    }
    group.pupils.push(pupil);
  }
  return groups;
}

// The selection with the enrolment ticked (never twice) or unticked.
export function toggled(selection: number[], enrollmentId: number, checked: boolean): number[] {
  if (!checked) return selection.filter((id) => id !== enrollmentId);
  return selection.includes(enrollmentId) ? selection : [...selection, enrollmentId];
}
