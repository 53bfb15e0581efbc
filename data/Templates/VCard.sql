-- The template the vCard import fills: one record per contact and address.
CREATE TABLE Contacts (
  FullName TEXT(128),
  FirstName TEXT(64),
  LastName TEXT(64),
  Organization TEXT(128),
  EMail TEXT(255),
  Kind TEXT(32),
  Phone TEXT(64),
  Address TEXT(255),
  Note TEXT
);
